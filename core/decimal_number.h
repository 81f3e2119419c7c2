// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The one grammar of every decimal a person types or a file holds, with each field's own unit,
// range and decimals on top of it: typed lengths, the printer's correction, exact marks.

// The length in bytes of the blank at APos, 0 where there is none: space, tab, no-break space,
// the typographic spaces (en to hair space, thin space among them) and the narrow no-break
// space, as a person types or pastes them.
std::size_t BlankLengthAt(const std::string &AText, std::size_t APos);
// The first position from APos that is no blank.
std::size_t SkipBlanks(const std::string &AText, std::size_t APos);

// A run of decimal digits. Its value is held below 10^18; beyond, only the digits are counted.
struct TDigitRun {
    std::int64_t Value = 0;
    std::int32_t Count = 0;
    bool TooLong = false;
};
// The digits from APos, which moves past them.
TDigitRun ReadDigits(const std::string &AText, std::size_t &APos);

// "2.54", "-0,5", "+7", "5.", ".5": a sign, digits, and a decimal point or comma before more
// digits, with no blank inside.
struct TDecimalNumber {
    bool Negative = false;
    // The sign as typed, 0 where none was.
    char Sign = 0;
    // Where the number proper begins, after the sign, and just after it ends.
    std::size_t Begin = 0, End = 0;
    TDigitRun Whole;
    // '.' or ',', or 0 where there is none.
    char Separator = 0;
    TDigitRun Fraction;

    bool HasDigits() const { return Whole.Count + Fraction.Count > 0; }
    // The number as a count of 10^-ADecimals (at least Fraction.Count), its magnitude capped at
    // ACap (below 10^17) so that no digit string overflows.
    std::int64_t Scaled(std::int32_t ADecimals, std::int64_t ACap) const;
};
// The number at APos; HasDigits is false where none stands there.
TDecimalNumber ReadDecimalNumber(const std::string &AText, std::size_t APos);
