// SPDX-License-Identifier: MIT
#pragma once

#include "core/length.h"
#include "core/row_fit.h"

#include <cstdint>

// The bitmap's resolution as last recomputed: the whole dpi the status line shows, and the
// exact ratio it was rounded from, DistanceMilli thousandths of a pixel over ReferencePicometres.
struct TBitmapResolution {
    TBitmapResolution() = default;
    // A resolution known only to the whole dpi, as every print was before marks were exact.
    TBitmapResolution(std::int32_t AWholeDpi) : WholeDpi(AWholeDpi) {}
    TBitmapResolution(std::int32_t AWholeDpi, std::int64_t ADistanceMilli,
                      std::int64_t AReferencePicometres)
        : WholeDpi(AWholeDpi), DistanceMilli(ADistanceMilli),
          ReferencePicometres(AReferencePicometres) {}

    std::int32_t WholeDpi = 0;
    std::int64_t DistanceMilli = 0;
    // 0 when only the whole dpi is known.
    std::int64_t ReferencePicometres = 0;
    // Down the picture, where a column was measured: its own ratio. Without one (0), pixels
    // count as square.
    std::int64_t DownDistanceMilli = 0, DownReferencePicometres = 0;
    // The capture's turn, clockwise in degrees, that the print turns back about the picture's
    // centre; 0 for a capture square to the screen.
    double TurnDegrees = 0;

    bool operator==(const TBitmapResolution &) const = default;
    // The exact ratio, where it is known and differs from the whole dpi, or a ratio down.
    bool IsFractional() const;
    double PixelsPerInch() const;
    bool HasDown() const { return DownReferencePicometres != 0 && DownDistanceMilli != 0; }
    // PixelsPerInch where no ratio down is known.
    double DownPixelsPerInch() const;
};

// A second measurement, down the picture: a column of pads (or two marks) the reference apart.
// Row.Pitches is 0 where no row was fitted between the marks.
struct TDownCalibration {
    TRowFit Row;
    TLength Reference;
    bool operator==(const TDownCalibration &) const = default;
};

// Skew below this (in degrees) is within what a fit finds on a level row and is not shown.
inline constexpr double SkewThresholdDegrees = 0.05;
