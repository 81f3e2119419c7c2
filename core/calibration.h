// SPDX-License-Identifier: MIT
#pragma once

#include "core/bitmap_resolution.h"
#include "core/exact_mark.h"
#include "core/length.h"
#include "core/measurement.h"
#include "core/numbers.h"
#include "core/row_fit.h"

#include <cstdint>
#include <optional>
#include <string>

// msNoReference: nothing marked, since no reference distance is in force to measure against.
enum TMarkStep { msFirst, msSecond, msNone, msNoReference };

inline constexpr const char *ChooseReferenceFirstText = "Choose a reference distance first";

class TCalibration {
public:
    std::int32_t FX1 = 0, FX2 = 0, FBitmapDpi = 0, FPrinterDpi = 0, FButtonMils = 100;
    std::string StatusText;
    // The reference as it was given; it counts only while its whole mils are FButtonMils
    // (Reference).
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
    // A mark between columns: FX becomes its WholeColumn.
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
    // The marks on FX1 and FX2: to the thousandth of a pixel while the columns are the ones
    // marked, the columns themselves once written on their own.
    TExactMark MarkX1() const { return FMarkX1.On(FX1); }
    TExactMark MarkX2() const { return FMarkX2.On(FX2); }
    std::int64_t ExactX1() const { return MarkX1().Milli(); }
    std::int64_t ExactX2() const { return MarkX2().Milli(); }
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
    // What the whole columns leave out; read through MarkX1 and MarkX2.
    TExactMark FMarkX1, FMarkX2;

    // No marks and no fit: where every new marking starts.
    void ForgetMarks();
    void PlaceX1(const TExactMark &AMark);
    void PlaceX2(const TExactMark &AMark);
    // The fitted row's length, signed as the marks' columns are; for a diagonal, the length
    // across it stands for.
    std::int64_t RowDistanceMilli() const;
    void KeepDiagonal(const std::optional<TRowFit> &AWas);
};

// TryParseIntegerText's conversion; throws EConvertError where it fails.
std::int32_t ParseIntegerText(const std::string &AText);
std::int32_t ReferenceFromCaption(const std::string &ACaption); // throws EConvertError
std::int32_t MarkerLeft(std::int32_t APictureLeft, std::int32_t AColumn);
std::int32_t MarkerTop(std::int32_t APictureTop, std::int32_t AClickRow,
                       std::int32_t AMarkerHeight);
