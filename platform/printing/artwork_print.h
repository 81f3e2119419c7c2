// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"
#include "core/feature_centre.h"
#include "core/print_geometry.h"

#include <QImage>
#include <QPainter>

#include <optional>
#include <stop_token>

// The colour of the feature a mark snapped to: the first flat pixel inward from the feature's
// left edge on its centre row, so a drilled pad gives its copper, not its hole.
std::optional<std::uint32_t> FeatureColour(const QImage &APicture, const TFeatureCentre &AFeature);

// The capture's main colours by area (core MainColours), from at most a few million of its
// pixels spread evenly over it.
std::vector<TColourArea> CaptureMainColours(const QImage &APicture);

// The capture's colours that are not copper, for the blend model: the main colours but those
// within the tolerance of a copper colour.
TColours OtherColours(const std::vector<TColourArea> &AMain, const TColours &ACopper);

// Draws APicture's copper as a 1-bit image at one device pixel a pixel, in bands, into ARect as
// a colour print would stretch it. APainter's device pixels are 1/|APrinterDpi| inch. Asks AStop
// before each band and returns false when a stop ended it early.
bool DrawArtwork(QPainter &APainter, const QImage &APicture, const TPrintRect &ARect,
                 std::int32_t APrinterDpi, const TColours &ACopper, int AWidthDots,
                 TDrillMode ADrill, bool ANegative, const std::stop_token &AStop);

// APicture's artwork as a 1-bit image of AWidth x AHeight pixels (the whole picture scaled to
// that), black copper on white, for a preview.
QImage ArtworkPreview(const QImage &APicture, const TColours &ACopper, int AWidth, int AHeight);
