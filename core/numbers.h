// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The program's one integer syntax (blanks before, a sign, decimal or "$", "x", "0x" hexadecimal,
// signed 32-bit) as a value; nothing where the text is not such an integer.
std::optional<std::int32_t> TryParseIntegerText(const std::string &AText);
// The nearest integer to ANumerator / ADenominator, an exact half going to the even neighbour,
// in exact integer arithmetic.
std::int64_t DivideRoundingHalfToEven(std::int64_t ANumerator, std::int64_t ADenominator);
