// SPDX-License-Identifier: MIT
#pragma once

#include "core/length.h"

#include <cstdint>
#include <optional>
#include <string>

// How exact a calibration is, and distances measured on the capture with it.
//
// Positions are in thousandths of a pixel: pixel i's centre is i * 1000. Every uncertainty
// held here is a standard uncertainty (one standard deviation); what is shown is expanded by
// CoverageFactor.

// Shown uncertainties are two standard deviations: about 95 % of calibrations lie closer.
inline constexpr double CoverageFactor = 2.0;

// What the "±" figures mean, for a tooltip beside them.
inline constexpr const char *CoverageNote =
    "± two standard deviations: the true figure lies this close in about 19 cases of 20";

// A mark on a whole column (Shift, open board, a plain click), or a point on a whole pixel:
// half a pixel on each axis, taken as the standard deviation. The column under the pointer is the
// one the user judged right, which is itself uncertain, so the tighter spread of a pure rounding
// (0.29 pixel) would promise more than a click gives.
inline constexpr std::int64_t WholePixelUncertainty = 500;

// Above this shown uncertainty, in percent, the hint asks for a longer reference.
inline constexpr double LongerReferenceThresholdPercent = 0.1;

inline constexpr const char *LongerReferenceHint =
    "a longer reference would help: the board's width, or a row of pads";

inline constexpr const char *SquarePixelsNote =
    "down assumes square pixels: the calibration is measured across; a known length measured "
    "down shows whether they are";

struct TMark {
    std::int64_t Column;      // thousandths of a pixel
    std::int64_t Uncertainty; // thousandths of a pixel: a snapped mark's from its fit
};

struct TReferenceLength {
    std::int64_t Picometres;
    // One unit of the last digit the length was given in: 10'000'000 for "2.54 mm", one mil
    // for "3900 mil". The length was rounded to it, so it lies anywhere within half a unit
    // (a standard uncertainty of unit / sqrt(12)). 0 for an exact length: the preset
    // references are design distances on the board's grid.
    std::int64_t RoundingUnitPicometres;
};

// The rounding unit of a length typed with ADecimals digits after its decimal point in a unit
// of AUnitPicometres: "2.54 mm" gives RoundingUnit(PicometresPerMillimetre, 2). A unit finer
// than a picometre counts as exact (0).
std::int64_t RoundingUnit(std::int64_t AUnitPicometres, int ADecimals);

struct TResolutionEstimate {
    double PixelsPerInch; // negative when the second mark lies left of the first
    // Relative standard uncertainties, as fractions: of the marks' distance in pixels, of the
    // reference, and of the resolution (the two combined in quadrature).
    double MarksPart;
    double ReferencePart;
    double Relative;
};

// Nothing when the marks are on the same spot or the reference is 0: no resolution follows.
// Negative distances and lengths give a negative resolution with the same uncertainty.
std::optional<TResolutionEstimate> EstimateResolution(const TMark &AFirst, const TMark &ASecond,
                                                      const TReferenceLength &AReference);

// AValue with ADecimals decimals and a decimal point, whatever the locale: "0.08".
std::string FixedDecimalsText(double AValue, int ADecimals);
// "999.17 px/in"
std::string PixelsPerInchText(double APixelsPerInch);
// The expanded relative uncertainty, in percent, to two significant digits (whole percent from
// 100 % up): "0.14 %".
std::string UncertaintyPercentText(double ARelative);
// Empty while the shown uncertainty is at most LongerReferenceThresholdPercent; otherwise
// LongerReferenceHint, and where the reference's rounding weighs more than the marks, that
// more digits would do as well.
std::string ResolutionHint(const TResolutionEstimate &AEstimate);

struct TPointMark {
    std::int64_t Column, Row;                       // thousandths of a pixel
    std::int64_t ColumnUncertainty, RowUncertainty; // thousandths of a pixel
};

struct TMeasuredLength {
    double Inches;            // never negative
    double UncertaintyInches; // standard
    double Mils() const { return Inches * 1000.0; }
    double Millimetres() const { return Inches * 25.4; }
};

struct TDistanceCheck {
    TMeasuredLength Across, Down, Direct;
};

// How the print lays the capture on the board, and so how a distance on it reads: turned back by
// TurnDegrees (the capture's turn, clockwise as the picture shows it), then each axis at its own
// resolution (signs ignored).
struct TBoardScale {
    // A calibration across alone: square pixels, not turned.
    TBoardScale(const TResolutionEstimate &AAcross) : Across(AAcross) {}
    TBoardScale(const TResolutionEstimate &AAcross, const std::optional<TResolutionEstimate> &ADown,
                double ATurnDegrees)
        : Across(AAcross), Down(ADown), TurnDegrees(ATurnDegrees) {}

    TResolutionEstimate Across;
    // Measured down the picture; without it pixels count as square.
    std::optional<TResolutionEstimate> Down;
    double TurnDegrees = 0;
};

// A line of the capture, ADx, ADy pixels (rows count down), turned back as the print turns it:
// along and across the board's rows, still in pixels.
struct TPixelVector {
    double Across, Down;
};
TPixelVector TurnedBack(double ADx, double ADy, double ATurnDegrees);

// The distances between two points on the board: across and down the board's rows as printed,
// and direct. Nothing when a resolution is 0 or it gives no finite figures.
std::optional<TDistanceCheck> CheckDistance(const TBoardScale &AScale, const TPointMark &AFrom,
                                            const TPointMark &ATo);
// What the figures of CheckDistance assume: SquarePixelsNote for a calibration across alone.
std::string DistanceCheckNote(const TBoardScale &AScale);

// The length across, in pixels, that a reference AReferencePicometres long stands for when it
// was measured along a line ADx, ADy of the capture that is not level on the board: with square
// pixels the line's own length; with a resolution down (ADownPixelsPerInch above 0) the part
// across that leaves the reference's length to the line's part down, once turned back by
// ATurnDegrees. Nothing where the line's part down alone is as long as the reference, or it has
// no part across.
std::optional<double> DiagonalAcrossPixels(double ADx, double ADy, double ATurnDegrees,
                                           std::int64_t AReferencePicometres,
                                           double ADownPixelsPerInch);

// "across 1234.5 mil = 31.36 mm = 1.2345 in ± 0.08 %"; a length shown as 0.0 mil gives its
// uncertainty in mils, "± 1.4 mil".
std::string MeasuredLengthText(const std::string &AName, const TMeasuredLength &ALength);
