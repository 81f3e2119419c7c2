// SPDX-License-Identifier: MIT
#include "core/decimal_number.h"

#include <algorithm>

namespace {

// Value is below 10^17 before each digit is added, so Value * 10 + 9 stays below 10^18 and never
// overflows 64 bits.
constexpr std::int64_t DigitLimit = 100'000'000'000'000'000; // 10^17: one more digit still fits

bool IsDigit(char AChar) {
    return AChar >= '0' && AChar <= '9';
}

} // namespace

std::size_t BlankLengthAt(const std::string &AText, std::size_t APos) {
    if (APos >= AText.size())
        return 0;
    const auto Byte = [&](std::size_t AIndex) {
        return APos + AIndex < AText.size() ? static_cast<unsigned char>(AText[APos + AIndex]) : 0;
    };
    if (Byte(0) == ' ' || Byte(0) == '\t')
        return 1;
    if (Byte(0) == 0xc2 && Byte(1) == 0xa0)
        return 2;
    if (Byte(0) == 0xe2 && Byte(1) == 0x80 &&
        ((Byte(2) >= 0x82 && Byte(2) <= 0x8a) || Byte(2) == 0xaf))
        return 3;
    return 0;
}

std::size_t SkipBlanks(const std::string &AText, std::size_t APos) {
    // Stops at the first byte that is no blank, or at the end of the text, where BlankLengthAt
    // gives 0. A run of mixed blanks is skipped in one call.
    while (const std::size_t Length = BlankLengthAt(AText, APos))
        APos += Length;
    return APos;
}

TDigitRun ReadDigits(const std::string &AText, std::size_t &APos) {
    TDigitRun Digits;
    for (; APos < AText.size() && IsDigit(AText[APos]); ++APos, ++Digits.Count) {
        // Once Value reaches the limit, later digits are still counted and passed over, but they
        // leave Value as it is.
        if (Digits.Value >= DigitLimit) {
            Digits.TooLong = true;
            continue;
        }
        Digits.Value = Digits.Value * 10 + (AText[APos] - '0');
    }
    return Digits;
}

TDecimalNumber ReadDecimalNumber(const std::string &AText, std::size_t APos) {
    TDecimalNumber Number;
    if (APos < AText.size() && (AText[APos] == '-' || AText[APos] == '+')) {
        Number.Sign = AText[APos];
        Number.Negative = Number.Sign == '-';
        ++APos;
    }
    Number.Begin = APos;
    Number.Whole = ReadDigits(AText, APos);
    // A separator is taken even with no digits after it, so "5." reads as Whole 5 with an empty
    // Fraction, and End lies past the point.
    if (APos < AText.size() && (AText[APos] == '.' || AText[APos] == ',')) {
        Number.Separator = AText[APos++];
        Number.Fraction = ReadDigits(AText, APos);
    }
    Number.End = APos;
    return Number;
}

// Every step is capped, so Magnitude never exceeds ACap and multiplying it by 10 stays in range.
// For "2.54" with ADecimals 3, Whole 2 becomes 2000, and Fraction 54 (two digits) becomes 540,
// giving 2540.
std::int64_t TDecimalNumber::Scaled(std::int32_t ADecimals, std::int64_t ACap) const {
    std::int64_t Magnitude = Whole.TooLong ? ACap : std::min(Whole.Value, ACap);
    for (std::int32_t I = 0; I < ADecimals; ++I)
        Magnitude = std::min(Magnitude * 10, ACap);
    std::int64_t Decimals = Fraction.Value;
    for (std::int32_t I = Fraction.Count; I < ADecimals; ++I)
        Decimals *= 10;
    Magnitude = std::min(Magnitude + Decimals, ACap);
    return Negative ? -Magnitude : Magnitude;
}
