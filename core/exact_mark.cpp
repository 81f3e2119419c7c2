// SPDX-License-Identifier: MIT
#include "core/exact_mark.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>

std::int32_t WholeColumn(std::int64_t AMilli) {
    const std::int64_t Column = DivideRoundingHalfToEven(AMilli, MilliPerPixel);
    if (Column == 0 && AMilli != 0)
        return AMilli > 0 ? 1 : -1;
    return std::int32_t(Column);
}

TExactMark TExactMark::On(std::int32_t AColumn) const {
    return Column() == AColumn ? *this : TExactMark(std::int64_t(AColumn) * MilliPerPixel);
}

TExactMark TExactMark::Nudged(std::int32_t ADelta) const {
    if (FMilli % MilliPerPixel == 0)
        return TExactMark(std::int64_t(WrappingAdd(Column(), ADelta)) * MilliPerPixel);
    return TExactMark(FMilli + std::int64_t(ADelta) * MilliPerPixel);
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
