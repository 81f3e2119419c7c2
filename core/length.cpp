// SPDX-License-Identifier: MIT
#include "core/length.h"

#include "core/calibration.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

struct TUnitInfo {
    TLengthUnit Unit;
    std::int64_t Picometres;
    // Decimals that still give whole picometres: a typed length is then held exactly.
    std::int32_t MaxDecimals;
    const char *Symbol;
};

constexpr std::array<TUnitInfo, 3> Units = {{
    {luMil, PicometresPerMil, 5, "mil"},
    {luMillimetre, PicometresPerMillimetre, 9, "mm"},
    {luInch, PicometresPerInch, 8, "in"},
}};

const TUnitInfo &InfoOf(TLengthUnit AUnit) {
    return *std::find_if(Units.begin(), Units.end(),
                         [AUnit](const TUnitInfo &AInfo) { return AInfo.Unit == AUnit; });
}

std::int64_t PowerOfTen(std::int32_t AExponent) {
    std::int64_t Power = 1;
    for (std::int32_t I = 0; I < AExponent; ++I)
        Power *= 10;
    return Power;
}

std::optional<TLengthUnit> UnitNamed(std::string AName) {
    std::transform(AName.begin(), AName.end(), AName.begin(),
                   [](unsigned char AChar) { return char(std::tolower(AChar)); });
    if (AName == "mil" || AName == "mils" || AName == "thou")
        return luMil;
    if (AName == "mm")
        return luMillimetre;
    if (AName == "in" || AName == "inch" || AName == "inches" || AName == "\"")
        return luInch;
    return std::nullopt;
}

TParsedLength Refused(std::string AReason) {
    return {std::nullopt, std::move(AReason)};
}

} // namespace

std::int64_t PicometresPerUnit(TLengthUnit AUnit) {
    return InfoOf(AUnit).Picometres;
}

TLength MilsLength(std::int32_t AMils) {
    return {std::int64_t(AMils) * PicometresPerMil, luMil, 0, false};
}

TParsedLength ParseReferenceLength(const std::string &AText) {
    const auto IsBlank = [](char AChar) { return AChar == ' ' || AChar == '\t'; };
    std::size_t Pos = 0;
    const auto SkipBlanks = [&] {
        while (Pos < AText.size() && IsBlank(AText[Pos]))
            ++Pos;
    };
    const std::string Example = "type a number and a unit, such as 2.54 mm, 3900 mil or 4 in";
    SkipBlanks();
    bool Negative = false;
    if (Pos < AText.size() && (AText[Pos] == '-' || AText[Pos] == '+')) {
        Negative = AText[Pos] == '-';
        ++Pos;
    }
    // Whole part beyond eight digits is longer than 1000 in in every unit; it is only counted.
    std::int64_t Number = 0;
    std::int32_t Digits = 0, Decimals = 0;
    bool TooLong = false, Point = false;
    for (; Pos < AText.size(); ++Pos) {
        const char Char = AText[Pos];
        if (Char == '.' || Char == ',') {
            if (Point)
                return Refused("not a length: " + Example);
            Point = true;
            continue;
        }
        if (Char < '0' || Char > '9')
            break;
        ++Digits;
        if (Point) {
            if (++Decimals > 9)
                return Refused("too many decimals: " + Example);
        } else if (Number >= 100'000'000) {
            TooLong = true;
            continue;
        }
        Number = Number * 10 + (Char - '0');
    }
    if (Digits == 0)
        return Refused("not a length: " + Example);
    SkipBlanks();
    std::size_t UnitEnd = AText.size();
    while (UnitEnd > Pos && IsBlank(AText[UnitEnd - 1]))
        --UnitEnd;
    const std::string UnitName = AText.substr(Pos, UnitEnd - Pos);
    if (UnitName.empty())
        return Refused("no unit: " + Example);
    const std::optional<TLengthUnit> Unit = UnitNamed(UnitName);
    if (!Unit)
        return Refused("\"" + UnitName + "\" is not a unit here: use mm, mil or in");
    const TUnitInfo &Info = InfoOf(*Unit);
    if (Decimals > Info.MaxDecimals)
        return Refused("at most " + std::to_string(Info.MaxDecimals) + " decimals in " +
                       Info.Symbol);
    if (Number == 0 && !TooLong)
        return Refused("a reference must be longer than 0");
    if (Negative)
        return Refused("a reference cannot be negative");
    const std::int64_t Step = Info.Picometres / PowerOfTen(Decimals);
    if (TooLong || Number > MaxReferencePicometres / Step)
        return Refused("longer than 1000 in (25.4 m)");
    const std::int64_t Picometres = Number * Step;
    if (Picometres < MinReferencePicometres)
        return Refused("shorter than 1 mil (0.0254 mm)");
    return {TLength{Picometres, *Unit, Decimals, true}, {}};
}

std::string LengthText(const TLength &ALength) {
    const TUnitInfo &Info = InfoOf(ALength.Unit);
    const std::int32_t Decimals = std::clamp(ALength.Decimals, 0, Info.MaxDecimals);
    return DecimalText(
               DivideRoundingHalfToEven(ALength.Picometres, Info.Picometres / PowerOfTen(Decimals)),
               Decimals) +
           " " + Info.Symbol;
}

std::string LengthInUnitText(const TLength &ALength, TLengthUnit AUnit) {
    const TUnitInfo &Info = InfoOf(AUnit);
    const std::int32_t Decimals = AUnit == luInch ? 4 : 3;
    return DecimalText(
               DivideRoundingHalfToEven(ALength.Picometres, Info.Picometres / PowerOfTen(Decimals)),
               Decimals) +
           " " + Info.Symbol;
}

std::int32_t WholeMils(const TLength &ALength) {
    const std::int64_t Mils = DivideRoundingHalfToEven(ALength.Picometres, PicometresPerMil);
    if (Mils == 0 && ALength.Picometres != 0)
        return ALength.Picometres > 0 ? 1 : -1;
    return std::int32_t(Mils);
}
