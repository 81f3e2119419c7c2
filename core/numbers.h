// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"

#include <cstdint>
#include <optional>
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

// The program's one integer syntax (blanks before, a sign, decimal or "$", "x", "0x" hexadecimal,
// signed 32-bit) as a value; nothing where the text is not such an integer.
std::optional<std::int32_t> TryParseIntegerText(const std::string &AText);
// Two's complement wrap-around in 32 bits, as every integer of the calibration wraps.
std::int32_t WrappingAdd(std::int32_t A, std::int32_t B);
std::int32_t WrappingSub(std::int32_t A, std::int32_t B);
std::int32_t WrappingMul(std::int32_t A, std::int32_t B);

// Exact products of lengths in picometres and 32-bit counts need 128 bits.
__extension__ typedef __int128 TInt128;

// The nearest integer to ANumerator / ADenominator, an exact half going to the even neighbour,
// in exact integer arithmetic.
std::int64_t DivideRoundingHalfToEven(std::int64_t ANumerator, std::int64_t ADenominator);
// The same in 128 bits, for quotients of such products.
TInt128 DivideRoundingHalfToEven128(TInt128 ANumerator, TInt128 ADenominator);

// ANumber / 10^ADecimals with its decimals written out: 254, 2 gives "2.54"; -250, 3 "-0.250".
std::string DecimalText(std::int64_t ANumber, std::int32_t ADecimals);
