// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"
#include "core/length.h"
#include "core/measurement.h"
#include "core/numbers.h"
#include "core/row_fit.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// A text that is not an integer of the program's one integer syntax.
class EConvertError : public EFailure {
public:
    using EFailure::EFailure;
};

// Division of a non-zero value by zero.
class EZeroDivide : public EFailure {
public:
    EZeroDivide() : EFailure("Floating point division by zero") {}
};

// Zero divided by zero.
class EInvalidOp : public EFailure {
public:
    EInvalidOp() : EFailure("Invalid floating point operation") {}
};

// msNoReference: nothing marked, since no reference distance is in force to measure against.
enum TMarkStep { msFirst, msSecond, msNone, msNoReference };

inline constexpr const char *ChooseReferenceFirstText = "Choose a reference distance first";

// Marks are held to a thousandth of a pixel, in column units: the centre of pixel column i is
// exactly i * MilliPerPixel, so a mark on a whole column is the column itself.
inline constexpr std::int64_t MilliPerPixel = 1000;

// The whole column of an exact mark: the nearest, an exact half going to the even neighbour, but
// never 0 for a mark that is not exactly 0, since column 0 means "not set".
std::int32_t WholeColumn(std::int64_t AMilli);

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

class TCalibration {
public:
    std::int32_t FX1 = 0, FX2 = 0, FBitmapDpi = 0, FPrinterDpi = 0, FButtonMils = 100;
    std::string StatusText;
    // What the whole fields leave out: each mark's thousandths of a pixel beyond its column
    // (the exact mark is FX * MilliPerPixel + fraction), and the reference as it was given. Each
    // counts only while it agrees with its whole field (ExactX1, Reference).
    std::int32_t FX1Fraction = 0, FX2Fraction = 0;
    // Each mark's standard uncertainty, thousandths of a pixel: a snapped mark's from its fit,
    // half a pixel for a mark placed on a column (or moved by hand).
    std::int64_t FX1Uncertainty = WholePixelUncertainty, FX2Uncertainty = WholePixelUncertainty;
    TLength FReference = MilsLength(100);
    TBitmapResolution FResolution;
    // The row of pads the marks were fitted from, while they stay where the fit put them: the
    // distance is then its length along the row, and its uncertainty the fit's.
    std::optional<TRowFit> FAcrossFit;
    // Down the picture, where it was measured; kept until Reset or a new one.
    std::optional<TDownCalibration> FDown;

    void ChooseReference(std::int32_t AMils);
    // A typed reference: as ChooseReference, with FButtonMils its whole mils.
    void ChooseReferenceLength(const TLength &ALength);
    // Marks only while a reference above 0 is in force; otherwise StatusText becomes
    // ChooseReferenceFirstText and the result is msNoReference.
    TMarkStep MarkColumn(std::int32_t AColumn);
    // A mark between columns: FX becomes its WholeColumn, the fraction the rest.
    TMarkStep MarkExact(std::int64_t AMilli, std::int64_t AUncertainty = WholePixelUncertainty);
    // The marks on the fitted end pads, to the thousandth of a pixel, with the fit in force.
    void ApplyRowFit(const TRowFit &AFit);
    // A whole column each; a mark's fraction is kept.
    void NudgeX1(std::int32_t ADelta);
    void NudgeX2(std::int32_t ADelta);
    // Throws EZeroDivide or EInvalidOp when FButtonMils is 0, changing nothing.
    void Recompute();
    // The figures of what is marked: Recompute against a reference above 0 once the second
    // mark is set (the first may lie in column 0); otherwise no resolution, and StatusText says
    // what is missing: a reference (ChooseReferenceFirstText) or a mark.
    void UpdateFigures();
    void ClearMarks();
    // No resolution in force: FBitmapDpi 0, no status text.
    void ClearResolution();
    // The marks and the reference as read back from a calibration file.
    void SetStored(std::int64_t AX1Milli, std::int64_t AX2Milli, std::int32_t AButtonMils,
                   const TLength &AReference);

    // The resolution Print uses and the window shows: the last recompute's, of the marks and
    // the reference in force now, as a distance whichever mark lies left. Nothing while the
    // second mark is not set, the marks coincide, or the figures were not recomputed for them.
    std::optional<TBitmapResolution> ResolutionInForce() const;
    std::int64_t ExactX1() const;
    std::int64_t ExactX2() const;
    // FReference while its whole mils are FButtonMils; otherwise FButtonMils mils.
    TLength Reference() const;
    // How exact the marks and the reference make the resolution; nothing until both marks are
    // set (or when they coincide).
    std::optional<TResolutionEstimate> Estimate() const;
    // How exact the resolution down is, where it was measured.
    std::optional<TResolutionEstimate> DownEstimate() const;
    // Each end held to the thousandth of a pixel, as the calibration file holds it.
    void SetDown(const TDownCalibration &ADown);
    // The capture's turn, clockwise in degrees: the across row taken as level on the board, or
    // the down column as plumb where only it was fitted. Nothing without a fitted row.
    std::optional<double> Skew() const;

private:
    // The fitted row's length, signed as the marks' columns are; for a diagonal, the length
    // across it stands for.
    std::int64_t RowDistanceMilli() const;
    void KeepDiagonal(const std::optional<TRowFit> &AWas);
};

// "21 pads fitted, largest residual 0.08 px", and ", 1 left out" where pads were.
std::string RowFitText(const TRowFit &AFit);

// The row's ends, residual and uncertainty held to the thousandth of a pixel, its length from
// the ends as held: what the calibration file keeps.
TRowFit HeldToMilli(const TRowFit &AFit);

// Skew below this (in degrees) is within what a fit finds on a level row and is not shown.
inline constexpr double SkewThresholdDegrees = 0.05;

// "Reference 2 mm (78.740 mil) , X1 = 100.250 , X2 = 388.750 , resolution 3663.95 px/in": the
// reference, the marks that are set, to the thousandth of a pixel, and the resolution in force;
// on a second line the advice on how exact it is, where there is any.
std::string ExactStatusText(const TCalibration &ACalibration);

// What the window shows of the calibration, all from one place: the status line, the strip of
// exact figures, which marker lines show (the marks set, while a reference is in force), and
// whether Print is on (exactly while there is a resolution in force).
struct TCalibrationView {
    std::string StatusLine;
    std::string Strip;
    bool FirstMarkerShown = false;
    bool SecondMarkerShown = false;
    bool PrintEnabled = false;

    bool operator==(const TCalibrationView &) const = default;
};
// AUnsaved: the calibration could not be written beside its capture, so it lasts for this run.
TCalibrationView CalibrationView(const TCalibration &ACalibration, bool AUnsaved);
inline constexpr const char *NotSavedNote = "not saved: in force until the window closes";
// "1234.500" for thousandths 1234500; "-0.250".
std::string MilliText(std::int64_t AMilli);
// The form MilliText writes, at most three decimals, within the 32-bit columns.
std::optional<std::int64_t> ParseMilliText(const std::string &AText);

// TryParseIntegerText's conversion; throws EConvertError where it fails.
std::int32_t ParseIntegerText(const std::string &AText);
std::int32_t ReferenceFromCaption(const std::string &ACaption); // throws EConvertError
std::int32_t MarkerLeft(std::int32_t APictureLeft, std::int32_t AColumn);
// The picture pixel drawn under a pointer at ALogical, in the picture's own logical pixels, on a
// screen of ADevicePixelRatio: the screen samples the picture at the centres of its device
// pixels (a centre on a column's edge taking the column to its left), and the pointer stands on
// the left or top edge of one of them.
std::int32_t PixelUnderPointer(double ALogical, double ADevicePixelRatio);
std::int32_t MarkerTop(std::int32_t APictureTop, std::int32_t AClickRow,
                       std::int32_t AMarkerHeight);
