// SPDX-License-Identifier: MIT
#include "core/measurement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

// Room for any finite double in fixed notation.
constexpr int FixedTextCapacity = 400;

} // namespace

// Locale-independent, so a decimal comma in the user's locale never reaches these texts.
std::string FixedDecimalsText(double AValue, int ADecimals) {
    char Text[FixedTextCapacity];
    const auto Result =
        std::to_chars(Text, Text + sizeof Text, AValue, std::chars_format::fixed, ADecimals);
    return std::string(Text, Result.ptr);
}

namespace {

// The value a text of FixedDecimalsText stands for.
double ValueOfText(const std::string &AText) {
    double Value = 0.0;
    std::from_chars(AText.data(), AText.data() + AText.size(), Value);
    return Value;
}

// AValue (not negative) to two significant digits: 0.14, 1.4, 14, 140.
std::string TwoSignificantDigitsText(double AValue) {
    if (AValue == 0.0 || !std::isfinite(AValue))
        return FixedDecimalsText(AValue, 0);
    const int Magnitude = static_cast<int>(std::floor(std::log10(AValue)));
    const int Decimals = std::max(0, 1 - Magnitude);
    const std::string Text = FixedDecimalsText(AValue, Decimals);
    // 0.0996 rounds up to 0.100: one decimal fewer keeps two digits.
    if (Decimals > 0 && ValueOfText(Text) >= std::pow(10.0, Magnitude + 1))
        return FixedDecimalsText(AValue, Decimals - 1);
    return Text;
}

double ExpandedPercent(double ARelative) {
    return CoverageFactor * 100.0 * ARelative;
}

} // namespace

std::int64_t RoundingUnit(std::int64_t AUnitPicometres, int ADecimals) {
    std::int64_t Unit = AUnitPicometres;
    for (int Decimal = 0; Decimal < ADecimals && Unit != 0; ++Decimal)
        Unit /= 10;
    return Unit;
}

std::optional<TResolutionEstimate> EstimateResolution(const TMark &AFirst, const TMark &ASecond,
                                                      const TReferenceLength &AReference) {
    // In double: exact for columns up to 2^53 thousandths of a pixel, far beyond any picture,
    // and no product or square overflows.
    const double Distance =
        static_cast<double>(ASecond.Column) - static_cast<double>(AFirst.Column);
    const double Length = static_cast<double>(AReference.Picometres);
    if (Distance == 0.0 || Length == 0.0)
        return std::nullopt;
    const double DistanceUncertainty = std::hypot(static_cast<double>(AFirst.Uncertainty),
                                                  static_cast<double>(ASecond.Uncertainty));
    const double LengthUncertainty =
        static_cast<double>(AReference.RoundingUnitPicometres) / std::sqrt(12.0);
    TResolutionEstimate Estimate;
    Estimate.PixelsPerInch = Distance * (PicometresPerInch / 1000) / Length;
    Estimate.MarksPart = std::abs(DistanceUncertainty / Distance);
    Estimate.ReferencePart = std::abs(LengthUncertainty / Length);
    Estimate.Relative = std::hypot(Estimate.MarksPart, Estimate.ReferencePart);
    return Estimate;
}

std::string PixelsPerInchText(double APixelsPerInch) {
    return FixedDecimalsText(APixelsPerInch, 2) + " px/in";
}

std::string UncertaintyPercentText(double ARelative) {
    return TwoSignificantDigitsText(ExpandedPercent(ARelative)) + " %";
}

std::string ResolutionHint(const TResolutionEstimate &AEstimate) {
    // The figure as shown decides, so a hint never stands beside "0.10 %".
    const double Shown = ValueOfText(TwoSignificantDigitsText(ExpandedPercent(AEstimate.Relative)));
    if (Shown <= LongerReferenceThresholdPercent)
        return "";
    std::string Hint = LongerReferenceHint;
    if (AEstimate.ReferencePart > AEstimate.MarksPart)
        Hint += "; or, if the reference is exact, type it with more digits";
    return Hint;
}

TPixelVector TurnedBack(double ADx, double ADy, double ATurnDegrees) {
    if (ATurnDegrees == 0)
        return {ADx, ADy};
    const double Radians = ATurnDegrees * std::numbers::pi / 180;
    const double Cos = std::cos(Radians), Sin = std::sin(Radians);
    return {ADx * Cos + ADy * Sin, -ADx * Sin + ADy * Cos};
}

std::optional<TDistanceCheck> CheckDistance(const TBoardScale &AScale, const TPointMark &AFrom,
                                            const TPointMark &ATo) {
    const double AcrossPixelsPerInch = std::abs(AScale.Across.PixelsPerInch);
    const double DownPixelsPerInch =
        AScale.Down ? std::abs(AScale.Down->PixelsPerInch) : AcrossPixelsPerInch;
    for (const double PixelsPerInch : {AcrossPixelsPerInch, DownPixelsPerInch})
        if (!std::isfinite(PixelsPerInch) || PixelsPerInch == 0.0)
            return std::nullopt;
    const double AcrossRelative = AScale.Across.Relative;
    const double DownRelative = AScale.Down ? AScale.Down->Relative : AcrossRelative;
    const auto Pixels = [](std::int64_t AThousandths) {
        return static_cast<double>(AThousandths) / 1000.0;
    };
    const auto PixelsBetween = [](std::int64_t AFromThousandths, std::int64_t AToThousandths) {
        return (static_cast<double>(AToThousandths) - static_cast<double>(AFromThousandths)) /
               1000.0;
    };
    const TPixelVector Line = TurnedBack(PixelsBetween(AFrom.Column, ATo.Column),
                                         PixelsBetween(AFrom.Row, ATo.Row), AScale.TurnDegrees);
    // The points' uncertainty on each axis of the picture, shared out onto the board's axes by
    // where a step along a row of pixels goes.
    const TPixelVector Step = TurnedBack(1, 0, AScale.TurnDegrees);
    const double ColumnUncertainty =
        std::hypot(Pixels(AFrom.ColumnUncertainty), Pixels(ATo.ColumnUncertainty));
    const double RowUncertainty =
        std::hypot(Pixels(AFrom.RowUncertainty), Pixels(ATo.RowUncertainty));
    const double AcrossUncertainty =
        std::hypot(Step.Across * ColumnUncertainty, Step.Down * RowUncertainty) /
        AcrossPixelsPerInch;
    const double DownUncertainty =
        std::hypot(Step.Down * ColumnUncertainty, Step.Across * RowUncertainty) / DownPixelsPerInch;
    const double Across = std::abs(Line.Across) / AcrossPixelsPerInch;
    const double Down = std::abs(Line.Down) / DownPixelsPerInch;
    const double Direct = std::hypot(Across, Down);
    // Along the line each axis weighs by its share of it. Points on the same spot have no line:
    // then the whole of both axes' uncertainty, which no direction exceeds.
    const double DirectPoints = Direct == 0.0 ? std::hypot(AcrossUncertainty, DownUncertainty)
                                              : std::hypot(Across / Direct * AcrossUncertainty,
                                                           Down / Direct * DownUncertainty);
    // One resolution errs alike on both axes; two measured apart err independently.
    const double DirectScale =
        Direct == 0.0 ? 0.0
        : AScale.Down
            ? std::hypot(Across * Across * AcrossRelative, Down * Down * DownRelative) / Direct
            : Direct * AcrossRelative;
    const TDistanceCheck Check{{Across, std::hypot(AcrossUncertainty, Across * AcrossRelative)},
                               {Down, std::hypot(DownUncertainty, Down * DownRelative)},
                               {Direct, std::hypot(DirectPoints, DirectScale)}};
    for (const TMeasuredLength &Length : {Check.Across, Check.Down, Check.Direct})
        if (!std::isfinite(Length.Inches) || !std::isfinite(Length.UncertaintyInches))
            return std::nullopt;
    return Check;
}

std::string DistanceCheckNote(const TBoardScale &AScale) {
    if (!AScale.Down && AScale.TurnDegrees == 0)
        return SquarePixelsNote;
    std::string Note = "across and down the board as printed:";
    if (AScale.Down)
        Note += " each at its own resolution";
    if (AScale.TurnDegrees != 0)
        Note += std::string(AScale.Down ? "," : "") + " along the rows turned back " +
                FixedDecimalsText(AScale.TurnDegrees, 2) + "\xc2\xb0";
    if (!AScale.Down)
        Note += "; down assumes square pixels";
    return Note;
}

std::optional<double> DiagonalAcrossPixels(double ADx, double ADy, double ATurnDegrees,
                                           std::int64_t AReferencePicometres,
                                           double ADownPixelsPerInch) {
    if (ADownPixelsPerInch <= 0)
        return std::hypot(ADx, ADy);
    const TPixelVector Line = TurnedBack(ADx, ADy, ATurnDegrees);
    const double Reference = double(AReferencePicometres) / double(PicometresPerInch);
    const double DownInches = Line.Down / ADownPixelsPerInch;
    const double AcrossInches2 = Reference * Reference - DownInches * DownInches;
    if (!(AcrossInches2 > 0) || Line.Across == 0)
        return std::nullopt;
    const double Pixels = std::abs(Line.Across) * Reference / std::sqrt(AcrossInches2);
    return std::isfinite(Pixels) ? std::optional<double>(Pixels) : std::nullopt;
}

std::string MeasuredLengthText(const std::string &AName, const TMeasuredLength &ALength) {
    std::string Text = AName + " " + FixedDecimalsText(ALength.Mils(), 1) +
                       " mil = " + FixedDecimalsText(ALength.Millimetres(), 2) +
                       " mm = " + FixedDecimalsText(ALength.Inches, 4) + " in ± ";
    // A length shown as 0.0 mil has no meaningful share to be uncertain by: its uncertainty in
    // mils says what it is.
    if (std::abs(ALength.Mils()) < 0.05)
        return Text +
               TwoSignificantDigitsText(CoverageFactor * ALength.UncertaintyInches * 1000.0) +
               " mil";
    return Text + UncertaintyPercentText(ALength.UncertaintyInches / ALength.Inches);
}
