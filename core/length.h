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

enum TLengthUnit { luMil, luMillimetre, luInch };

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

// A typed reference such as "2.54 mm", "3900 mil", "4 in" or "2,54mm", or the reason it is
// refused.
struct TParsedLength {
    std::optional<TLength> Length;
    std::string Reason;
};
// A number with a decimal point or comma and a unit (mm, mil, mils, thou, in, inch, inches or ");
// from 1 mil to 1000 in. Digits beyond the picometre are rounded half to even.
TParsedLength ParseReferenceLength(const std::string &AText);

// "2.54 mm", "300 mil", "4 in": the number with the decimals it was given, and its unit.
std::string LengthText(const TLength &ALength);
// The length in another unit, for showing beside it: "78.740 mil", "2.540 mm", "0.1000 in".
std::string LengthInUnitText(const TLength &ALength, TLengthUnit AUnit);

// The nearest whole mils, an exact half going to the even neighbour, but never 0 for a length
// that is not 0: a reference of 0 mils is one that readers of the calibration file cannot divide
// by.
std::int32_t WholeMils(const TLength &ALength);
