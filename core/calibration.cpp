// SPDX-License-Identifier: MIT
#include "core/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

[[noreturn]] void ThrowNotAnInteger(const std::string &AText) {
    throw EConvertError("'" + AText + "' is not a valid integer value");
}

// A typed length is as exact as its last digit; a preset is exact.
TReferenceLength ReferenceLengthOf(const TLength &ALength) {
    return {ALength.Picometres,
            ALength.Typed ? RoundingUnit(PicometresPerUnit(ALength.Unit), ALength.Decimals) : 0};
}

} // namespace

void TCalibration::ForgetMarks() {
    FAcrossFit.reset();
    FX1 = 0;
    FX2 = 0;
    FMarkX1 = {};
    FMarkX2 = {};
}

void TCalibration::PlaceX1(const TExactMark &AMark) {
    FMarkX1 = AMark;
    FX1 = AMark.Column();
}

void TCalibration::PlaceX2(const TExactMark &AMark) {
    FMarkX2 = AMark;
    FX2 = AMark.Column();
}

void TCalibration::ChooseReference(std::int32_t AMils) {
    ForgetMarks();
    FButtonMils = AMils;
    FReference = MilsLength(AMils);
    StatusText = "Mark X1";
}

void TCalibration::ChooseReferenceLength(const TLength &ALength) {
    ChooseReference(WholeMils(ALength));
    FReference = ALength;
}

TMarkStep TCalibration::MarkColumn(std::int32_t AColumn) {
    return MarkExact(std::int64_t(AColumn) * MilliPerPixel);
}

TMarkStep TCalibration::MarkExact(std::int64_t AMilli, std::int64_t AUncertainty) {
    if (FX1 != 0 && FX2 != 0)
        return msNone;
    // Marks against a reference of 0 would only lead to a division by it.
    if (FButtonMils <= 0) {
        StatusText = ChooseReferenceFirstText;
        return msNoReference;
    }
    if (FX1 == 0) {
        FAcrossFit.reset();
        PlaceX1(TExactMark(AMilli, AUncertainty));
        StatusText = "X1 = " + std::to_string(FX1) + " , mark x2";
        return msFirst;
    }
    PlaceX2(TExactMark(AMilli, AUncertainty));
    return msSecond;
}

// A mark moved by hand is where the user puts it, no longer where a fit found it.
void TCalibration::NudgeX1(std::int32_t ADelta) {
    const std::optional<TRowFit> Was = std::exchange(FAcrossFit, std::nullopt);
    PlaceX1(MarkX1().Nudged(ADelta));
    KeepDiagonal(Was);
}

void TCalibration::NudgeX2(std::int32_t ADelta) {
    const std::optional<TRowFit> Was = std::exchange(FAcrossFit, std::nullopt);
    PlaceX2(MarkX2().Nudged(ADelta));
    KeepDiagonal(Was);
}

// A diagonal's columns alone would measure it as level, far off: it stays a diagonal, between
// the marks as they now stand.
void TCalibration::KeepDiagonal(const std::optional<TRowFit> &AWas) {
    if (!AWas || !AWas->Diagonal)
        return;
    TRowFit Marks;
    Marks.Diagonal = true;
    Marks.First = {double(ExactX1()) / MilliPerPixel, AWas->First.Row};
    Marks.Last = {double(ExactX2()) / MilliPerPixel, AWas->Last.Row};
    Marks.Length =
        std::hypot(Marks.Last.Column - Marks.First.Column, Marks.Last.Row - Marks.First.Row);
    Marks.LengthUncertainty =
        std::hypot(double(MarkX1().Uncertainty()), double(MarkX2().Uncertainty())) / MilliPerPixel;
    if (Marks.Length > 0)
        FAcrossFit = HeldToMilli(Marks);
}

std::optional<TResolutionEstimate> TCalibration::Estimate() const {
    if (FX1 == 0 || FX2 == 0)
        return std::nullopt;
    const TExactMark X1 = MarkX1(), X2 = MarkX2();
    const TMark First = {FAcrossFit ? 0 : X1.Milli(), X1.Uncertainty()};
    const TMark Second = {FAcrossFit ? RowDistanceMilli() : X2.Milli(), X2.Uncertainty()};
    return EstimateResolution(First, Second, ReferenceLengthOf(Reference()));
}

std::optional<TBitmapResolution> TCalibration::ResolutionInForce() const {
    const TBitmapResolution &Last = FResolution;
    const std::int64_t Distance = FAcrossFit ? RowDistanceMilli() : ExactX2() - ExactX1();
    if (FX2 == 0 || FButtonMils <= 0 || Last.DistanceMilli == 0 || Last.WholeDpi != FBitmapDpi ||
        Last.DistanceMilli != Distance || Last.ReferencePicometres != Reference().Picometres)
        return std::nullopt;
    // Marked right to left, the same two features give the same scale; a measurement down and
    // a turn go with it.
    TBitmapResolution InForce = Last;
    InForce.WholeDpi = std::abs(Last.WholeDpi);
    InForce.DistanceMilli = std::abs(Last.DistanceMilli);
    return InForce;
}

TLength TCalibration::Reference() const {
    return WholeMils(FReference) == FButtonMils ? FReference : MilsLength(FButtonMils);
}

void TCalibration::ApplyRowFit(const TRowFit &AFit) {
    const auto Milli = [](double APixels) { return std::llround(APixels * MilliPerPixel); };
    // The fit as the calibration file holds it, so that a calibration read back is the one
    // written.
    FAcrossFit = HeldToMilli(AFit);
    // The ends of a fitted line are not independent: the distance's uncertainty is shared out
    // so that the two marks together give it.
    const std::int64_t Share =
        std::max<std::int64_t>(1, Milli(FAcrossFit->LengthUncertainty / std::sqrt(2.0)));
    PlaceX1(TExactMark(Milli(AFit.First.Column), Share));
    PlaceX2(TExactMark(Milli(AFit.Last.Column), Share));
}

void TCalibration::SetDown(const TDownCalibration &ADown) {
    FDown = ADown;
    FDown->Row = HeldToMilli(ADown.Row);
}

std::optional<TResolutionEstimate> TCalibration::DownEstimate() const {
    if (!FDown)
        return std::nullopt;
    const std::int64_t Length = std::llround(FDown->Row.Length * MilliPerPixel);
    const std::int64_t Share = std::max<std::int64_t>(
        1, std::llround(FDown->Row.LengthUncertainty * MilliPerPixel / std::sqrt(2.0)));
    return EstimateResolution({0, Share}, {Length, Share}, ReferenceLengthOf(FDown->Reference));
}

std::optional<double> TCalibration::Skew() const {
    if (FAcrossFit && !FAcrossFit->Diagonal)
        return FAcrossFit->Degrees();
    if (FDown && FDown->Row.Pitches > 0)
        return FDown->Row.Degrees(true);
    return std::nullopt;
}

std::int64_t TCalibration::RowDistanceMilli() const {
    double Pixels = FAcrossFit->Length;
    if (FAcrossFit->Diagonal) {
        // The print's own turn and resolution down; 0 where they leave the row no part across.
        const std::optional<double> Turn = Skew();
        const double Down = FDown ? double(std::llround(FDown->Row.Length * MilliPerPixel)) *
                                        double(PicometresPerInch / MilliPerPixel) /
                                        double(FDown->Reference.Picometres)
                                  : 0.0;
        Pixels = DiagonalAcrossPixels(FAcrossFit->Last.Column - FAcrossFit->First.Column,
                                      FAcrossFit->Last.Row - FAcrossFit->First.Row,
                                      Turn && std::abs(*Turn) >= SkewThresholdDegrees ? *Turn : 0,
                                      Reference().Picometres, Down)
                     .value_or(0.0);
    }
    const std::int64_t Length = std::llround(Pixels * MilliPerPixel);
    return ExactX2() < ExactX1() ? -Length : Length;
}

void TCalibration::SetStored(std::int64_t AX1Milli, std::int64_t AX2Milli, std::int32_t AButtonMils,
                             const TLength &AReference) {
    ForgetMarks();
    FDown.reset();
    // The fits of marks read back are not known: they count as placed by hand.
    PlaceX1(TExactMark(AX1Milli));
    PlaceX2(TExactMark(AX2Milli));
    FButtonMils = AButtonMils;
    FReference = AReference;
}

void TCalibration::Recompute() {
    // A diagonal's columns are not its length: its points are counted along it.
    const bool Diagonal = FAcrossFit && FAcrossFit->Diagonal;
    const std::int32_t Points =
        Diagonal ? std::int32_t(DivideRoundingHalfToEven(RowDistanceMilli(), MilliPerPixel))
                 : WrappingSub(FX2, FX1);
    const std::int32_t Product = WrappingMul(Points, 1000);
    if (FButtonMils == 0) {
        if (Product != 0)
            throw EZeroDivide();
        throw EInvalidOp();
    }
    // The one quotient outside 32 bits, -2^31 / -1, wraps like every other integer result.
    FBitmapDpi = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(DivideRoundingHalfToEven(Product, FButtonMils)));
    // The exact distance keeps the whole columns' wrap-around, so that with whole marks and a
    // whole-mil reference it is the whole dpi's own ratio.
    FResolution = {FBitmapDpi,
                   FAcrossFit ? RowDistanceMilli()
                              : std::int64_t(Points) * MilliPerPixel +
                                    (ExactX2() - std::int64_t(FX2) * MilliPerPixel) -
                                    (ExactX1() - std::int64_t(FX1) * MilliPerPixel),
                   Reference().Picometres};
    if (const std::optional<double> Turn = Skew(); Turn && std::abs(*Turn) >= SkewThresholdDegrees)
        FResolution.TurnDegrees = *Turn;
    if (FDown) {
        FResolution.DownDistanceMilli = std::llround(FDown->Row.Length * MilliPerPixel);
        FResolution.DownReferencePicometres = FDown->Reference.Picometres;
    }
    StatusText = "X1 = " + std::to_string(FX1) + " , X2 = " + std::to_string(FX2) + " , " +
                 std::to_string(FButtonMils) + " mils = " + std::to_string(Points) + " points" +
                 (Diagonal ? " along the diagonal" : "") +
                 " ,  dpi = " + std::to_string(FBitmapDpi);
}

void TCalibration::UpdateFigures() {
    if (FButtonMils > 0 && FX2 != 0) {
        Recompute();
        return;
    }
    ClearResolution();
    if (FButtonMils <= 0)
        StatusText = ChooseReferenceFirstText;
    else if (FX1 == 0)
        StatusText = "Mark X1";
    else
        StatusText = "X1 = " + std::to_string(FX1) + " , mark x2";
}

void TCalibration::ClearMarks() {
    ForgetMarks();
    FDown.reset();
    ClearResolution();
}

void TCalibration::ClearResolution() {
    FBitmapDpi = 0;
    FResolution = {};
    StatusText.clear();
}

std::int32_t ParseIntegerText(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    if (!Value)
        ThrowNotAnInteger(AText);
    return *Value;
}

std::int32_t ReferenceFromCaption(const std::string &ACaption) {
    std::string Text = ACaption;
    std::erase(Text, '&');
    return ParseIntegerText(Text);
}

std::int32_t MarkerLeft(std::int32_t APictureLeft, std::int32_t AColumn) {
    return WrappingAdd(APictureLeft, AColumn);
}

std::int32_t MarkerTop(std::int32_t APictureTop, std::int32_t AClickRow,
                       std::int32_t AMarkerHeight) {
    return WrappingSub(WrappingAdd(APictureTop, AClickRow), AMarkerHeight / 2);
}
