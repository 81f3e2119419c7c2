// SPDX-License-Identifier: MIT
#include "core/numbers.h"

#include <cstdlib>

namespace {

// The value of one hexadecimal digit of either case, or -1 for any other character, which makes
// TryParseIntegerText refuse the text.
int HexDigitValue(char AChar) {
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> TryParseIntegerText(const std::string &AText) {
    // Only spaces are skipped, and only in front: a tab, or any blank after the digits, fails the
    // digit loops below.
    std::size_t Pos = AText.find_first_not_of(' ');
    if (Pos == std::string::npos)
        return std::nullopt;
    bool Negative = false;
    if (AText[Pos] == '+' || AText[Pos] == '-') {
        Negative = AText[Pos] == '-';
        ++Pos;
    }
    const auto HasAt = [&](std::size_t AIndex, char AChar) {
        return AIndex < AText.size() && AText[AIndex] == AChar;
    };

    std::uint32_t Pattern = 0;
    // A hexadecimal prefix is "$", "x", "X", "0x" or "0X"; a "0" not followed by an x is left to
    // the decimal branch.
    if (HasAt(Pos, '$') || HasAt(Pos, 'x') || HasAt(Pos, 'X') ||
        (HasAt(Pos, '0') && (HasAt(Pos + 1, 'x') || HasAt(Pos + 1, 'X')))) {
        Pos += AText[Pos] == '0' ? 2 : 1;
        if (Pos == AText.size())
            return std::nullopt;
        int SignificantDigits = 0;
        for (; Pos < AText.size(); ++Pos) {
            const int Digit = HexDigitValue(AText[Pos]);
            if (Digit < 0)
                return std::nullopt;
            // Leading zeros are free, so "$000000001" passes; a ninth significant digit would need
            // more than 32 bits.
            if (Pattern != 0 || Digit != 0)
                ++SignificantDigits;
            if (SignificantDigits > 8)
                return std::nullopt;
            // The digits are a raw 32-bit pattern: "$FFFFFFFF" gives -1, not a refusal.
            Pattern = Pattern * 16 + static_cast<std::uint32_t>(Digit);
        }
    } else {
        if (Pos == AText.size())
            return std::nullopt;
        // One more on the negative side admits "-2147483648"; checking after each digit keeps
        // Magnitude below ten times the limit, far inside 64 bits.
        const std::uint64_t Limit = Negative ? 2147483648u : 2147483647u;
        std::uint64_t Magnitude = 0;
        for (; Pos < AText.size(); ++Pos) {
            const char Digit = AText[Pos];
            if (Digit < '0' || Digit > '9')
                return std::nullopt;
            Magnitude = Magnitude * 10 + static_cast<std::uint64_t>(Digit - '0');
            if (Magnitude > Limit)
                return std::nullopt;
        }
        Pattern = static_cast<std::uint32_t>(Magnitude);
    }
    // Negated unsigned, so 2^31 becomes INT32_MIN without overflow, and a signed hexadecimal
    // negates its pattern: "-$1" gives -1.
    if (Negative)
        Pattern = 0u - Pattern;
    return static_cast<std::int32_t>(Pattern);
}

// The sum is formed unsigned and converted back, which C++20 defines as modulo 2^32: no signed
// overflow.
std::int32_t WrappingAdd(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

std::int32_t WrappingSub(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

std::int32_t WrappingMul(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) * static_cast<std::uint32_t>(B));
}

namespace {

template <typename TInteger>
TInteger DivideRoundingHalfToEvenIn(TInteger ANumerator, TInteger ADenominator) {
    const auto Magnitude = [](TInteger AValue) { return AValue < 0 ? -AValue : AValue; };
    TInteger Quotient = ANumerator / ADenominator;
    // Division truncates toward zero and the remainder takes the numerator's sign, hence
    // magnitudes: -7 / 2 gives quotient -3 and remainder -1; twice that equals the divisor and -3
    // is odd, so the quotient steps away from zero to -4.
    const TInteger TwiceRemainder = 2 * Magnitude(ANumerator % ADenominator);
    if (TwiceRemainder > Magnitude(ADenominator) ||
        (TwiceRemainder == Magnitude(ADenominator) && Quotient % 2 != 0))
        Quotient += (ANumerator < 0) == (ADenominator < 0) ? 1 : -1;
    return Quotient;
}

} // namespace

// The one quotient outside 64 bits, -2^63 / -1, is never asked for: every caller divides
// products of 32-bit values by positive or 32-bit divisors.
std::int64_t DivideRoundingHalfToEven(std::int64_t ANumerator, std::int64_t ADenominator) {
    return DivideRoundingHalfToEvenIn(ANumerator, ADenominator);
}

// Callers divide products below 2^107 by divisors below 2^67.
TInt128 DivideRoundingHalfToEven128(TInt128 ANumerator, TInt128 ADenominator) {
    return DivideRoundingHalfToEvenIn(ANumerator, ADenominator);
}

std::string DecimalText(std::int64_t ANumber, std::int32_t ADecimals) {
    std::string Digits = std::to_string(ANumber < 0 ? -ANumber : ANumber);
    if (ADecimals > 0) {
        // Zeros in front leave at least one digit before the point: 5 with 2 decimals pads to
        // "005", then becomes "0.05". With 0 or fewer decimals no point is written.
        if (Digits.size() <= std::size_t(ADecimals))
            Digits.insert(0, std::size_t(ADecimals) + 1 - Digits.size(), '0');
        Digits.insert(Digits.size() - std::size_t(ADecimals), 1, '.');
    }
    return (ANumber < 0 ? "-" : "") + Digits;
}
