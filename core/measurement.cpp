// SPDX-License-Identifier: MIT
#include "core/measurement.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

namespace {

// A distance in pixels with its standard uncertainty, read in inches at a resolution whose
// relative standard uncertainty is ARelative.
TMeasuredLength MeasuredLength(double APixels, double APixelUncertainty, double APixelsPerInch,
                               double ARelative) {
    const double Inches = std::abs(APixels) / APixelsPerInch;
    return {Inches, std::hypot(APixelUncertainty / APixelsPerInch, Inches * ARelative)};
}

} // namespace

std::optional<TDistanceCheck> CheckDistance(const TResolutionEstimate &ACalibration,
                                            const TPointMark &AFrom, const TPointMark &ATo) {
    const double PixelsPerInch = std::abs(ACalibration.PixelsPerInch);
    if (!std::isfinite(PixelsPerInch) || PixelsPerInch == 0.0)
        return std::nullopt;
    const auto Pixels = [](std::int64_t AThousandths) {
        return static_cast<double>(AThousandths) / 1000.0;
    };
    const auto PixelsBetween = [](std::int64_t AFromThousandths, std::int64_t AToThousandths) {
        return (static_cast<double>(AToThousandths) - static_cast<double>(AFromThousandths)) /
               1000.0;
    };
    const double Across = PixelsBetween(AFrom.Column, ATo.Column);
    const double Down = PixelsBetween(AFrom.Row, ATo.Row);
    const double AcrossUncertainty =
        std::hypot(Pixels(AFrom.ColumnUncertainty), Pixels(ATo.ColumnUncertainty));
    const double DownUncertainty =
        std::hypot(Pixels(AFrom.RowUncertainty), Pixels(ATo.RowUncertainty));
    const double Direct = std::hypot(Across, Down);
    // Along the line each axis weighs by its share of it. Points on the same spot have no line:
    // then the whole of both axes' uncertainty, which no direction exceeds.
    const double DirectUncertainty = Direct == 0.0 ? std::hypot(AcrossUncertainty, DownUncertainty)
                                                   : std::hypot(Across / Direct * AcrossUncertainty,
                                                                Down / Direct * DownUncertainty);
    const double Relative = ACalibration.Relative;
    const TDistanceCheck Check{MeasuredLength(Across, AcrossUncertainty, PixelsPerInch, Relative),
                               MeasuredLength(Down, DownUncertainty, PixelsPerInch, Relative),
                               MeasuredLength(Direct, DirectUncertainty, PixelsPerInch, Relative)};
    for (const TMeasuredLength &Length : {Check.Across, Check.Down, Check.Direct})
        if (!std::isfinite(Length.Inches) || !std::isfinite(Length.UncertaintyInches))
            return std::nullopt;
    return Check;
}

std::string MeasuredLengthText(const std::string &AName, const TMeasuredLength &ALength) {
    std::string Text = AName + " " + FixedDecimalsText(ALength.Mils(), 1) +
                       " mil = " + FixedDecimalsText(ALength.Millimetres(), 2) +
                       " mm = " + FixedDecimalsText(ALength.Inches, 4) + " in ± ";
    if (ALength.Inches == 0.0)
        return Text +
               TwoSignificantDigitsText(CoverageFactor * ALength.UncertaintyInches * 1000.0) +
               " mil";
    return Text + UncertaintyPercentText(ALength.UncertaintyInches / ALength.Inches);
}
