// SPDX-License-Identifier: MIT
#include "core/length.h"

#include "core/decimal_number.h"
#include "core/numbers.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// One row of the Units table: Picometres is the length of one unit, and Symbol is what messages
// and TextInUnit print after a number.
struct TUnitInfo {
    TLengthUnit Unit;
    std::int64_t Picometres;
    // Decimals that still give whole picometres: a typed length is then held exactly.
    std::int32_t MaxDecimals;
    const char *Symbol;
};

// Looked up by unit through InfoOf, so the order of rows does not matter; centimetre and
// micrometre are derived from the millimetre, ten times and a thousandth of it.
constexpr std::array<TUnitInfo, 5> Units = {{
    {luMil, PicometresPerMil, 5, "mil"},
    {luMillimetre, PicometresPerMillimetre, 9, "mm"},
    {luInch, PicometresPerInch, 8, "in"},
    {luCentimetre, 10 * PicometresPerMillimetre, 9, "cm"},
    {luMicrometre, PicometresPerMillimetre / 1000, 6, "\xc2\xb5m"},
}};

// A linear search whose result is used without a check, so AUnit must be one of the units listed
// in Units.
const TUnitInfo &InfoOf(TLengthUnit AUnit) {
    return *std::find_if(Units.begin(), Units.end(),
                         [AUnit](const TUnitInfo &AInfo) { return AInfo.Unit == AUnit; });
}

// Repeated multiplication; zero or a negative exponent gives 1. The callers pass at most 9, so the
// result stays far inside 64 bits.
std::int64_t PowerOfTen(std::int32_t AExponent) {
    std::int64_t Power = 1;
    for (std::int32_t I = 0; I < AExponent; ++I)
        Power *= 10;
    return Power;
}

// Takes the name by value to lower-case its own copy; the match is exact, after dropping at most
// one trailing full stop ("MM." becomes "mm"), and a lone "." is kept and matches nothing.
std::optional<TLengthUnit> UnitNamed(std::string AName) {
    std::transform(AName.begin(), AName.end(), AName.begin(),
                   [](unsigned char AChar) { return char(std::tolower(AChar)); });
    // Inch marks: straight, doubled single, typographic double prime and closing quote.
    if (AName == "\"" || AName == "''" || AName == "\xe2\x80\xb3" || AName == "\xe2\x80\x9d")
        return luInch;
    // An abbreviation may end in a full stop, as in "mm." or "in.".
    if (AName.size() > 1 && AName.back() == '.')
        AName.pop_back();
    struct TName {
        const char *Name;
        TLengthUnit Unit;
    };
    static constexpr TName Names[] = {
        {"mil", luMil},
        {"mils", luMil},
        {"thou", luMil},
        {"mm", luMillimetre},
        {"millimetre", luMillimetre},
        {"millimetres", luMillimetre},
        {"millimeter", luMillimetre},
        {"millimeters", luMillimetre},
        {"cm", luCentimetre},
        {"centimetre", luCentimetre},
        {"centimetres", luCentimetre},
        {"centimeter", luCentimetre},
        {"centimeters", luCentimetre},
        {"\xc2\xb5m", luMicrometre}, // micro sign
        {"\xce\xbcm", luMicrometre}, // Greek small mu
        {"um", luMicrometre},
        {"micrometre", luMicrometre},
        {"micrometres", luMicrometre},
        {"micrometer", luMicrometre},
        {"micrometers", luMicrometre},
        {"micron", luMicrometre},
        {"microns", luMicrometre},
        {"in", luInch},
        {"inch", luInch},
        {"inches", luInch},
    };
    // Nothing found gives nothing, which ParseTypedLength turns into a "not a unit here" refusal.
    for (const TName &Name : Names)
        if (AName == Name.Name)
            return Name.Unit;
    return std::nullopt;
}

TParsedLength Refused(std::string AReason) {
    return {std::nullopt, std::move(AReason)};
}

// Beyond any length in any unit: longer than 1000 in even in micrometres.
bool TooManyDigits(const TDigitRun &ADigits) {
    // The cap also keeps the arithmetic in 64 bits: at most 10^9 whole digits times at most 10^9
    // for nine decimals stays below 10^18.
    return ADigits.TooLong || ADigits.Value >= 1'000'000'000;
}

const char *const Example = "type a number and a unit, such as 2.54 mm, 3900 mil or 4 in";

// APicometres in AUnit with ADecimals decimals, the last one rounded half to even, and the unit.
std::string TextInUnit(std::int64_t APicometres, TLengthUnit AUnit, std::int32_t ADecimals) {
    const TUnitInfo &Info = InfoOf(AUnit);
    return DecimalText(
               DivideRoundingHalfToEven(APicometres, Info.Picometres / PowerOfTen(ADecimals)),
               ADecimals) +
           " " + Info.Symbol;
}

} // namespace

std::int64_t PicometresPerUnit(TLengthUnit AUnit) {
    return InfoOf(AUnit).Picometres;
}

// Widened to 64 bits before multiplying, so that no int32 mil count overflows.
TLength MilsLength(std::int32_t AMils) {
    return {std::int64_t(AMils) * PicometresPerMil, luMil, 0, false};
}

// Reads a signed decimal or a fraction from the first non-blank, refuses any leftover separator,
// then takes the rest, trailing blanks dropped, as the unit; with no unit typed, ADefaultUnit
// applies.
TParsedLength ParseTypedLength(const std::string &AText, std::optional<TLengthUnit> ADefaultUnit) {
    const std::string NotALength = std::string("not a length: ") + Example;
    const TDecimalNumber Typed = ReadDecimalNumber(AText, SkipBlanks(AText, 0));
    const TDigitRun &Whole = Typed.Whole;
    const char Separator = Typed.Separator;
    std::size_t Pos = Typed.End;
    const TDigitRun &Fraction = Typed.Fraction;
    TDigitRun Numerator, Denominator;
    bool IsFraction = false;
    std::int64_t WholeBeforeFraction = 0; // the 1 of "1 1/2"
    if (Separator != 0) {
        // Refused before the unit is known; this also bounds Fraction.Value and the later power of
        // ten.
        if (Fraction.Count > 9)
            return Refused("too many decimals: " + std::string(Example));
    } else if (Whole.Count > 0) {
        // "1/2" or "1 1/2": the digits after the blanks count only when a "/" follows them.
        std::size_t Ahead = Pos < AText.size() && AText[Pos] == '/' ? Pos : SkipBlanks(AText, Pos);
        const bool Mixed = Ahead != Pos;
        TDigitRun First;
        if (Mixed)
            First = ReadDigits(AText, Ahead);
        if (Ahead < AText.size() && AText[Ahead] == '/' && (!Mixed || First.Count > 0)) {
            ++Ahead;
            Denominator = ReadDigits(AText, Ahead);
            if (Denominator.Count > 0) {
                IsFraction = true;
                Numerator = Mixed ? First : Whole;
                WholeBeforeFraction = Mixed ? Whole.Value : 0;
                Pos = Ahead;
            }
        }
        if (IsFraction &&
            (Denominator.Value == 0 || TooManyDigits(Numerator) || TooManyDigits(Denominator)))
            return Refused("a fraction needs a whole number above 0 under its line");
    }
    // A sign or a separator alone carries no digits.
    if (!Typed.HasDigits())
        return Refused(NotALength);
    // The typed number, fraction included, quoted back in the thousands message.
    const std::string Number = AText.substr(Typed.Begin, Pos - Typed.Begin);
    // A second separator or a fraction line left over is no number.
    if (Pos < AText.size() && (AText[Pos] == '.' || AText[Pos] == ',' || AText[Pos] == '/'))
        return Refused(NotALength);

    // Trailing blanks are cut: UnitEnd is set at the first blank from which only blanks follow, so
    // blanks inside a unit name stay in it.
    Pos = SkipBlanks(AText, Pos);
    std::size_t UnitEnd = AText.size();
    for (std::size_t Blank = Pos; Blank < AText.size();) {
        const std::size_t After = SkipBlanks(AText, Blank);
        if (After == AText.size()) {
            UnitEnd = Blank;
            break;
        }
        Blank = After == Blank ? Blank + 1 : After;
    }
    const std::string UnitName = AText.substr(Pos, UnitEnd - Pos);
    std::optional<TLengthUnit> Unit = ADefaultUnit;
    if (!UnitName.empty()) {
        Unit = UnitNamed(UnitName);
        if (!Unit)
            return Refused("\"" + UnitName + "\" is not a unit here: use mm, cm, " +
                           InfoOf(luMicrometre).Symbol + ", mil or in");
    } else if (!Unit) {
        return Refused("no unit: " + std::string(Example));
    }
    const TUnitInfo &Info = InfoOf(*Unit);
    // "1,000 mm" is refused: Digits is "1", and the message offers "1000 mm" or "1.000 mm"; the
    // symbol is added only when a unit was typed.
    if (Separator == ',' && Fraction.Count == 3 && Whole.Count > 0) {
        const std::string Digits = Number.substr(0, Number.size() - 4);
        const std::string Symbol = UnitName.empty() ? "" : std::string(" ") + Info.Symbol;
        return Refused("\"" + Number + "\" may mean a thousand or one: write " + Digits +
                       Number.substr(Number.size() - 3) + Symbol + " or " + Digits + "." +
                       Number.substr(Number.size() - 3) + Symbol);
    }
    // More decimals than the unit holds would not be a whole number of picometres.
    if (Fraction.Count > Info.MaxDecimals)
        return Refused("at most " + std::to_string(Info.MaxDecimals) + " decimals in " +
                       Info.Symbol);

    TLength Length{0, *Unit, Fraction.Count, true};
    const TParsedLength TooLong{std::nullopt, "longer than 1000 in (25.4 m)", true};
    // Checked before any multiplication, so the products below cannot overflow.
    if (TooManyDigits(Whole))
        return TooLong;
    // For "1 1/2" in, Units is 3 over a denominator of 2, rounded to Finest, the unit's eighth
    // decimal; the loop then finds 1 decimal, since the result is a multiple of a tenth of an inch
    // but not of an inch, and "1.5 in" is shown.
    if (IsFraction) {
        // To the unit's finest decimal, so that the length as shown reads back the same: a third
        // of an inch is 0.33333333 in. Exact in 128 bits: the numbers are below 10^17.
        const TInt128 Units =
            TInt128(WholeBeforeFraction) * Denominator.Value + TInt128(Numerator.Value);
        const std::int64_t Finest = Info.Picometres / PowerOfTen(Info.MaxDecimals);
        const TInt128 Picometres =
            DivideRoundingHalfToEven128(Units * Info.Picometres,
                                        TInt128(Denominator.Value) * Finest) *
            Finest;
        if (Picometres > MaxReferencePicometres)
            return TooLong;
        Length.Picometres = std::int64_t(Picometres);
        // Shown with the fewest decimals that hold it, and exact: a fraction states no last
        // digit (read back from the calibration file, its decimals are the typed ones).
        Length.Decimals = Info.MaxDecimals;
        for (std::int32_t Decimals = 0; Decimals < Info.MaxDecimals; ++Decimals)
            if (Length.Picometres % (Info.Picometres / PowerOfTen(Decimals)) == 0) {
                Length.Decimals = Decimals;
                break;
            }
        // Marks the length as computed from a fraction rather than typed digit for digit.
        Length.Typed = false;
    } else {
        // For "2.54 mm", Count is 2*100+54 = 254 steps of a hundredth of a millimetre; the bound
        // is tested by division before the multiplication.
        const std::int64_t Step = Info.Picometres / PowerOfTen(Fraction.Count);
        const std::int64_t Count = Whole.Value * PowerOfTen(Fraction.Count) + Fraction.Value;
        if (Count > MaxReferencePicometres / Step)
            return TooLong;
        Length.Picometres = Count * Step;
    }
    // The sign is applied last, so every bound above is checked on the magnitude.
    if (Typed.Negative)
        Length.Picometres = -Length.Picometres;
    return {Length, {}};
}

TParsedLength ParseReferenceLength(const std::string &AText) {
    TParsedLength Parsed = ParseTypedLength(AText);
    if (!Parsed.Length)
        return Parsed;
    // Checked in this order, so zero gets its own message before the sign and the minimum.
    if (Parsed.Length->Picometres == 0)
        return Refused("a reference must be longer than 0");
    if (Parsed.Length->Picometres < 0)
        return Refused("a reference cannot be negative");
    if (Parsed.Length->Picometres < MinReferencePicometres)
        return Refused("shorter than 1 mil (0.0254 mm)");
    return Parsed;
}

// The clamp keeps the step of the last digit a whole number of picometres, whatever Decimals
// holds.
std::string LengthText(const TLength &ALength) {
    return TextInUnit(ALength.Picometres, ALength.Unit,
                      std::clamp(ALength.Decimals, 0, InfoOf(ALength.Unit).MaxDecimals));
}

std::string LengthInUnitText(const TLength &ALength, TLengthUnit AUnit) {
    // A fixed precision whatever was typed: 4 decimals in inches, 3 in every other unit.
    return TextInUnit(ALength.Picometres, AUnit, AUnit == luInch ? 4 : 3);
}

// Rounds half to even; a length that is not zero but rounds to zero mils becomes 1 or -1 with its
// sign, so 0.3 mil gives 1.
std::int32_t WholeMils(const TLength &ALength) {
    const std::int64_t Mils = DivideRoundingHalfToEven(ALength.Picometres, PicometresPerMil);
    if (Mils == 0 && ALength.Picometres != 0)
        return ALength.Picometres > 0 ? 1 : -1;
    return std::int32_t(Mils);
}
