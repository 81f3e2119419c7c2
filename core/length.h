// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Lengths are held in picometres: every mil (25 400 000 pm), millimetre and inch is whole, so a
// typed "2.54 mm" and "100 mil" are the same length exactly.
inline constexpr std::int64_t PicometresPerMil = 25'400'000;
inline constexpr std::int64_t PicometresPerMillimetre = 1'000'000'000;
inline constexpr std::int64_t PicometresPerInch = 25'400'000'000;

// The shortest and longest reference a user may give.
inline constexpr std::int64_t MinReferencePicometres = PicometresPerMil;
inline constexpr std::int64_t MaxReferencePicometres = 1000 * PicometresPerInch;

enum TLengthUnit { luMil, luMillimetre, luInch, luCentimetre, luMicrometre };

// A length as the user gave it: its unit and decimals say how it is shown again and how finely
// it was stated.
struct TLength {
    std::int64_t Picometres = 0;
    TLengthUnit Unit = luMil;
    std::int32_t Decimals = 0;
    // Typed by the user, and so rounded to its last digit; a preset is a design distance, exact.
    bool Typed = false;

    bool operator==(const TLength &) const = default;
};

TLength MilsLength(std::int32_t AMils);
std::int64_t PicometresPerUnit(TLengthUnit AUnit);

// A typed length, or the reason it is refused.
struct TParsedLength {
    std::optional<TLength> Length;
    std::string Reason;
    // Refused as longer than any length the program takes.
    bool TooLong = false;
};

// The one reading of every length a person types or pastes: "2.54 mm", "2,54mm", "3900 mil",
// "4 in", "1.5\"", "1 1/2 in", "100 µm", with any blank (a no-break or thin space too) between
// number and unit. A decimal point or comma; a comma followed by exactly three digits is refused,
// since "1,000" is a thousand to some and one to others. Units: mil, mils, thou; mm, cm, µm, um,
// millimetre(s), millimeter(s) and so on, an abbreviation with or without its full stop; in,
// inch, inches and the inch marks " '' ″ ”. A text without a unit takes ADefaultUnit, or is
// refused where there is none. A simple fraction is exact, a decimal typed to its last digit.
// Signs are kept; lengths beyond 1000 in are refused (TooLong).
TParsedLength ParseTypedLength(const std::string &AText,
                               std::optional<TLengthUnit> ADefaultUnit = std::nullopt);

// A reference by ParseTypedLength, with a unit, from 1 mil to 1000 in.
TParsedLength ParseReferenceLength(const std::string &AText);

// "2.54 mm", "300 mil", "4 in", "150 µm": the number with the decimals it was given, and its
// unit.
std::string LengthText(const TLength &ALength);
// The length in another unit, for showing beside it: "78.740 mil", "2.540 mm", "0.1000 in".
std::string LengthInUnitText(const TLength &ALength, TLengthUnit AUnit);

// The nearest whole mils, an exact half going to the even neighbour, but never 0 for a length
// that is not 0: a reference of 0 mils is one that readers of the calibration file cannot divide
// by.
std::int32_t WholeMils(const TLength &ALength);
