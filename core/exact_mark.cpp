// SPDX-License-Identifier: MIT
#include "core/exact_mark.h"

#include "core/decimal_number.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>

std::int32_t WholeColumn(std::int64_t AMilli) {
    // For 1500 the column is 2, since 1.5 goes to the even 2, and 2500 also gives 2. 400 rounds to
    // 0, which the next line turns into 1, and -400 into -1.
    const std::int64_t Column = DivideRoundingHalfToEven(AMilli, MilliPerPixel);
    if (Column == 0 && AMilli != 0)
        return AMilli > 0 ? 1 : -1;
    return std::int32_t(Column);
}

TExactMark TExactMark::On(std::int32_t AColumn) const {
    return Column() == AColumn ? *this : TExactMark(std::int64_t(AColumn) * MilliPerPixel);
}

TExactMark TExactMark::Nudged(std::int32_t ADelta) const {
    // A mark exactly on a column steps its 32-bit column with wrap-around. A fractional mark moves
    // in thousandths without wrapping: 1250 nudged by 2 becomes 3250.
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
    // The length is taken from the held ends, not from the unrounded fit, so it agrees with the
    // ends as they are stored.
    Fit.Length = std::hypot(Fit.Last.Column - Fit.First.Column, Fit.Last.Row - Fit.First.Row);
    Fit.LargestResidual = Held(AFit.LargestResidual);
    // The uncertainty is held at one thousandth at least, so rounding never makes it 0.
    Fit.LengthUncertainty = std::max(Held(AFit.LengthUncertainty), 1.0 / MilliPerPixel);
    return Fit;
}

std::string MilliText(std::int64_t AMilli) {
    return DecimalText(AMilli, 3);
}

std::optional<std::int64_t> ParseMilliText(const std::string &AText) {
    // Only what MilliText writes: no blank, no "+", no comma, a digit before the point.
    const TDecimalNumber Number = ReadDecimalNumber(AText, 0);
    if (Number.Sign == '+' || Number.Separator == ',' || Number.Whole.Count == 0 ||
        Number.Fraction.Count > 3 || Number.End != AText.size())
        return std::nullopt;
    // Capped beyond every 32-bit column, so that the check below refuses what lies further.
    const std::int64_t Milli = Number.Scaled(3, (std::int64_t(INT32_MAX) + 2) * MilliPerPixel);
    // This uses the same half-to-even rounding as WholeColumn. "2147483647.500" gives column
    // 2147483648, which lies beyond INT32_MAX, so it is refused.
    const std::int64_t Column = DivideRoundingHalfToEven(Milli, MilliPerPixel);
    if (Column < INT32_MIN || Column > INT32_MAX)
        return std::nullopt;
    return Milli;
}
