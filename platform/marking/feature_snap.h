// SPDX-License-Identifier: MIT
#pragma once

#include "core/feature_centre.h"
#include "core/row_fit.h"

#include <QImage>
#include <QPoint>

#include <optional>

// The centre of the feature under a click on the picture, or nothing (no feature there, or
// the click outside the picture). Features may be up to a quarter of AVisibleWidth, the width
// of the picture area on screen, wide and high; only the pixels within that reach of the
// click are read.
// AWhy, when given, receives why nothing was found.
std::optional<TFeatureCentre> SnapToFeature(const QImage &APicture, QPoint AClick,
                                            int AVisibleWidth, TSnapRefusal *AWhy = nullptr);

// The size bound for a picture area AVisibleWidth pixels wide.
int FeatureSizeBound(int AVisibleWidth);

// The row of pads from the pad at AFirst to the pad at ASecond in APicture (FitRow), read pixel
// by pixel from the picture as it is, whatever its format: only the band along the row is read.
std::optional<TRowFit> FitRowInPicture(const QImage &APicture, TPicturePoint AFirst,
                                       TPicturePoint ASecond);
