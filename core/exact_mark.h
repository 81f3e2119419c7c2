// SPDX-License-Identifier: MIT
#pragma once

#include "core/measurement.h"
#include "core/row_fit.h"

#include <cstdint>
#include <optional>
#include <string>

// Marks are held to a thousandth of a pixel, in column units: the centre of pixel column i is
// exactly i * MilliPerPixel, so a mark on a whole column is the column itself.
inline constexpr std::int64_t MilliPerPixel = 1000;

// The whole column of an exact mark: the nearest, an exact half going to the even neighbour, but
// never 0 for a mark that is not exactly 0, since column 0 means "not set".
std::int32_t WholeColumn(std::int64_t AMilli);

// A mark to the thousandth of a pixel, with its standard uncertainty (thousandths of a pixel): a
// snapped mark's from its fit, half a pixel for a mark placed on a column or moved by hand.
class TExactMark {
public:
    TExactMark() = default;
    explicit TExactMark(std::int64_t AMilli, std::int64_t AUncertainty = WholePixelUncertainty)
        : FMilli(AMilli), FUncertainty(AUncertainty) {}

    std::int64_t Milli() const { return FMilli; }
    std::int64_t Uncertainty() const { return FUncertainty; }
    std::int32_t Column() const { return WholeColumn(FMilli); }
    // The mark that stands on AColumn: this one while AColumn is its column; otherwise one on
    // AColumn itself, placed by hand. A column written on its own (FX1 set directly) thus never
    // carries the fraction or the uncertainty of a mark made elsewhere.
    TExactMark On(std::int32_t AColumn) const;
    // A whole column further, moved by hand: a fraction is kept, and a mark on a column steps
    // with 32-bit wrap-around.
    TExactMark Nudged(std::int32_t ADelta) const;

    bool operator==(const TExactMark &) const = default;

private:
    std::int64_t FMilli = 0;
    std::int64_t FUncertainty = WholePixelUncertainty;
};

// The row's ends, residual and uncertainty held to the thousandth of a pixel, its length from
// the ends as held: what the calibration file keeps.
TRowFit HeldToMilli(const TRowFit &AFit);

// "1234.500" for thousandths 1234500; "-0.250".
std::string MilliText(std::int64_t AMilli);
// The form MilliText writes, at most three decimals, within the 32-bit columns.
std::optional<std::int64_t> ParseMilliText(const std::string &AText);
