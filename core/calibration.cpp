// SPDX-License-Identifier: MIT
#include "core/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Two's complement wrap-around without signed overflow: the sum is formed unsigned and
// converted back, which C++20 defines as modulo 2^32.
std::int32_t WrappingAdd(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

std::int32_t WrappingSub(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

std::int32_t WrappingMul(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) * static_cast<std::uint32_t>(B));
}

[[noreturn]] void ThrowNotAnInteger(const std::string &AText) {
    throw EConvertError("'" + AText + "' is not a valid integer value");
}

// The whole column and the fraction beyond it of an exact mark.
void SplitMark(std::int64_t AMilli, std::int32_t &AColumn, std::int32_t &AFraction) {
    AColumn = WholeColumn(AMilli);
    AFraction = std::int32_t(AMilli - std::int64_t(AColumn) * MilliPerPixel);
}

// A fraction counts while the whole column is the one its exact mark rounds to; a column
// written on its own (read from a file, or set by hand) leaves a stale fraction that does not.
std::int64_t ExactMark(std::int32_t AColumn, std::int32_t AFraction) {
    const std::int64_t Exact = std::int64_t(AColumn) * MilliPerPixel + AFraction;
    return WholeColumn(Exact) == AColumn ? Exact : std::int64_t(AColumn) * MilliPerPixel;
}

// A whole step keeps the fraction; a mark on a column steps with 32-bit wrap-around.
void NudgeMark(std::int32_t &AColumn, std::int32_t &AFraction, std::int32_t ADelta) {
    const std::int64_t Exact = ExactMark(AColumn, AFraction);
    if (Exact % MilliPerPixel == 0) {
        AColumn = WrappingAdd(AColumn, ADelta);
        AFraction = 0;
        return;
    }
    SplitMark(Exact + std::int64_t(ADelta) * MilliPerPixel, AColumn, AFraction);
}

// A typed length is as exact as its last digit; a preset is exact.
TReferenceLength ReferenceLengthOf(const TLength &ALength) {
    return {ALength.Picometres,
            ALength.Typed ? RoundingUnit(PicometresPerUnit(ALength.Unit), ALength.Decimals) : 0};
}

} // namespace

std::int32_t WholeColumn(std::int64_t AMilli) {
    const std::int64_t Column = DivideRoundingHalfToEven(AMilli, MilliPerPixel);
    if (Column == 0 && AMilli != 0)
        return AMilli > 0 ? 1 : -1;
    return std::int32_t(Column);
}

bool TBitmapResolution::IsFractional() const {
    if (HasDown())
        return true;
    return ReferencePicometres != 0 &&
           TInt128(DistanceMilli) * (PicometresPerInch / MilliPerPixel) !=
               TInt128(WholeDpi) * ReferencePicometres;
}

double TBitmapResolution::PixelsPerInch() const {
    if (ReferencePicometres == 0)
        return WholeDpi;
    return double(static_cast<long double>(DistanceMilli) * (PicometresPerInch / MilliPerPixel) /
                  static_cast<long double>(ReferencePicometres));
}

double TBitmapResolution::DownPixelsPerInch() const {
    if (!HasDown())
        return PixelsPerInch();
    return double(static_cast<long double>(DownDistanceMilli) *
                  (PicometresPerInch / MilliPerPixel) /
                  static_cast<long double>(DownReferencePicometres));
}

TRowFit HeldToMilli(const TRowFit &AFit) {
    const auto Held = [](double APixels) {
        return double(std::llround(APixels * MilliPerPixel)) / MilliPerPixel;
    };
    TRowFit Fit = AFit;
    Fit.First = {Held(AFit.First.Column), Held(AFit.First.Row)};
    Fit.Last = {Held(AFit.Last.Column), Held(AFit.Last.Row)};
    Fit.Length = std::hypot(Fit.Last.Column - Fit.First.Column, Fit.Last.Row - Fit.First.Row);
    Fit.LargestResidual = Held(AFit.LargestResidual);
    Fit.LengthUncertainty = std::max(Held(AFit.LengthUncertainty), 1.0 / MilliPerPixel);
    return Fit;
}

void TCalibration::ChooseReference(std::int32_t AMils) {
    FAcrossFit.reset();
    FX1 = 0;
    FX2 = 0;
    FX1Fraction = 0;
    FX2Fraction = 0;
    FX1Uncertainty = WholePixelUncertainty;
    FX2Uncertainty = WholePixelUncertainty;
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
        SplitMark(AMilli, FX1, FX1Fraction);
        FX1Uncertainty = AUncertainty;
        StatusText = "X1 = " + std::to_string(FX1) + " , mark x2";
        return msFirst;
    }
    SplitMark(AMilli, FX2, FX2Fraction);
    FX2Uncertainty = AUncertainty;
    return msSecond;
}

// A mark moved by hand is where the user puts it, no longer where a fit found it.
void TCalibration::NudgeX1(std::int32_t ADelta) {
    const std::optional<TRowFit> Was = std::exchange(FAcrossFit, std::nullopt);
    NudgeMark(FX1, FX1Fraction, ADelta);
    FX1Uncertainty = WholePixelUncertainty;
    KeepDiagonal(Was);
}

void TCalibration::NudgeX2(std::int32_t ADelta) {
    const std::optional<TRowFit> Was = std::exchange(FAcrossFit, std::nullopt);
    NudgeMark(FX2, FX2Fraction, ADelta);
    FX2Uncertainty = WholePixelUncertainty;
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
        std::hypot(double(FX1Uncertainty), double(FX2Uncertainty)) / MilliPerPixel;
    if (Marks.Length > 0)
        FAcrossFit = HeldToMilli(Marks);
}

std::optional<TResolutionEstimate> TCalibration::Estimate() const {
    if (FX1 == 0 || FX2 == 0)
        return std::nullopt;
    const TMark First = FAcrossFit ? TMark{0, FX1Uncertainty} : TMark{ExactX1(), FX1Uncertainty};
    const TMark Second =
        FAcrossFit ? TMark{RowDistanceMilli(), FX2Uncertainty} : TMark{ExactX2(), FX2Uncertainty};
    return EstimateResolution(First, Second, ReferenceLengthOf(Reference()));
}

std::int64_t TCalibration::ExactX1() const {
    return ExactMark(FX1, FX1Fraction);
}

std::int64_t TCalibration::ExactX2() const {
    return ExactMark(FX2, FX2Fraction);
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
    SplitMark(Milli(AFit.First.Column), FX1, FX1Fraction);
    SplitMark(Milli(AFit.Last.Column), FX2, FX2Fraction);
    // The fit as the calibration file holds it, so that a calibration read back is the one
    // written.
    FAcrossFit = HeldToMilli(AFit);
    // The ends of a fitted line are not independent: the distance's uncertainty is shared out
    // so that the two marks together give it.
    const std::int64_t Share =
        std::max<std::int64_t>(1, Milli(FAcrossFit->LengthUncertainty / std::sqrt(2.0)));
    FX1Uncertainty = Share;
    FX2Uncertainty = Share;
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
    FAcrossFit.reset();
    FDown.reset();
    SplitMark(AX1Milli, FX1, FX1Fraction);
    SplitMark(AX2Milli, FX2, FX2Fraction);
    // The fits of marks read back are not known: they count as placed by hand.
    FX1Uncertainty = WholePixelUncertainty;
    FX2Uncertainty = WholePixelUncertainty;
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
    FAcrossFit.reset();
    FDown.reset();
    FX1 = 0;
    FX2 = 0;
    FX1Fraction = 0;
    FX2Fraction = 0;
    ClearResolution();
}

void TCalibration::ClearResolution() {
    FBitmapDpi = 0;
    FResolution = {};
    StatusText.clear();
}

std::string RowFitText(const TRowFit &AFit) {
    std::string Text = std::to_string(AFit.Fitted) + " pads fitted, largest residual " +
                       FixedDecimalsText(AFit.LargestResidual, 2) + " px";
    if (AFit.LeftOut > 0)
        Text += ", " + std::to_string(AFit.LeftOut) + " left out";
    return Text;
}

std::string MilliText(std::int64_t AMilli) {
    return DecimalText(AMilli, 3);
}

std::optional<std::int64_t> ParseMilliText(const std::string &AText) {
    std::size_t Pos = 0;
    const bool Negative = !AText.empty() && AText[0] == '-';
    Pos += Negative ? 1 : 0;
    std::int64_t Whole = 0, Fraction = 0;
    std::int32_t Digits = 0, Decimals = 0;
    for (; Pos < AText.size() && AText[Pos] >= '0' && AText[Pos] <= '9'; ++Pos, ++Digits) {
        Whole = Whole * 10 + (AText[Pos] - '0');
        if (Whole > 2147483648)
            return std::nullopt;
    }
    if (Pos < AText.size() && AText[Pos] == '.') {
        for (++Pos; Pos < AText.size() && AText[Pos] >= '0' && AText[Pos] <= '9'; ++Pos) {
            if (++Decimals > 3)
                return std::nullopt;
            Fraction = Fraction * 10 + (AText[Pos] - '0');
        }
    }
    if (Digits == 0 || Pos != AText.size())
        return std::nullopt;
    for (; Decimals < 3; ++Decimals)
        Fraction *= 10;
    const std::int64_t Milli = (Negative ? -1 : 1) * (Whole * MilliPerPixel + Fraction);
    const std::int64_t Column = DivideRoundingHalfToEven(Milli, MilliPerPixel);
    if (Column < INT32_MIN || Column > INT32_MAX)
        return std::nullopt;
    return Milli;
}

std::string ExactStatusText(const TCalibration &ACalibration) {
    const TLength Reference = ACalibration.Reference();
    const bool Metric = Reference.Unit == luMillimetre || Reference.Unit == luCentimetre ||
                        Reference.Unit == luMicrometre;
    // A capture opened without a stored reference has none until one is chosen.
    std::string Text = Reference.Picometres <= 0
                           ? std::string("No reference chosen")
                           : "Reference " + LengthText(Reference) + " (" +
                                 LengthInUnitText(Reference, Metric ? luMil : luMillimetre) + ")";
    if (ACalibration.FX1 != 0)
        Text += " , X1 = " + MilliText(ACalibration.ExactX1());
    if (ACalibration.FX2 != 0)
        Text += " , X2 = " + MilliText(ACalibration.ExactX2());
    const std::optional<TRowFit> &Fit = ACalibration.FAcrossFit;
    if (Fit && Fit->Diagonal)
        Text += " , diagonal at " + FixedDecimalsText(Fit->Degrees(), 2) +
                "\xc2\xb0, measured along its length";
    const std::optional<TBitmapResolution> Resolution = ACalibration.ResolutionInForce();
    if (!Resolution) {
        if (Fit && Fit->Diagonal && ACalibration.FDown && ACalibration.FX2 != 0)
            Text += " ; the resolution down leaves the diagonal no part across: mark down again, "
                    "or choose the reference again";
        return Text;
    }
    Text += " , resolution " + PixelsPerInchText(Resolution->PixelsPerInch());
    std::string Hint;
    if (const std::optional<TResolutionEstimate> Estimate = ACalibration.Estimate()) {
        Text += " \xc2\xb1 " + UncertaintyPercentText(Estimate->Relative);
        if (Fit && Fit->Pitches > 0)
            Text += " , " + RowFitText(*Fit);
        Hint = ResolutionHint(*Estimate);
    }
    if (const auto Down = ACalibration.DownEstimate(); Down && Resolution->HasDown()) {
        Text += " ; down " + PixelsPerInchText(Resolution->DownPixelsPerInch()) + " \xc2\xb1 " +
                UncertaintyPercentText(Down->Relative);
        if (ACalibration.FDown->Row.Pitches > 0)
            Text += " , " + RowFitText(ACalibration.FDown->Row);
        Text += " ; down / across " +
                FixedDecimalsText(Resolution->DownPixelsPerInch() / Resolution->PixelsPerInch(), 4);
    }
    if (const auto Skew = ACalibration.Skew(); Skew && std::abs(*Skew) >= SkewThresholdDegrees)
        Text += " ; skew " + FixedDecimalsText(*Skew, 2) + "\xc2\xb0, turned back in print";
    // The advice goes on a line of its own, so that the figures above it are never cut.
    if (!Hint.empty())
        Text += "\r" + Hint;
    return Text;
}

TCalibrationView CalibrationView(const TCalibration &ACalibration, bool AUnsaved) {
    TCalibrationView View;
    View.StatusLine = ACalibration.StatusText;
    View.Strip = ExactStatusText(ACalibration);
    View.PrintEnabled = ACalibration.ResolutionInForce().has_value();
    // Marks count against a reference; a first mark in column 0 is a real column once a
    // resolution stands on it.
    const bool Reference = ACalibration.FButtonMils > 0;
    View.FirstMarkerShown = Reference && (ACalibration.FX1 != 0 || View.PrintEnabled);
    View.SecondMarkerShown = Reference && ACalibration.FX2 != 0;
    if (View.PrintEnabled && AUnsaved)
        View.Strip.insert(std::min(View.Strip.find('\r'), View.Strip.size()),
                          std::string(" , ") + NotSavedNote);
    return View;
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

std::int32_t PixelUnderPointer(double ALogical, double ADevicePixelRatio) {
    // The column whose right edge lies beyond the device pixel's centre: a centre on an edge
    // shows the column to its left. The position is the device pixel divided by the ratio,
    // which need not be exact in binary; a millionth of a pixel absorbs that.
    return static_cast<std::int32_t>(std::ceil(ALogical + 0.5 / ADevicePixelRatio - 1e-6)) - 1;
}

std::int32_t MarkerTop(std::int32_t APictureTop, std::int32_t AClickRow,
                       std::int32_t AMarkerHeight) {
    return WrappingSub(WrappingAdd(APictureTop, AClickRow), AMarkerHeight / 2);
}
