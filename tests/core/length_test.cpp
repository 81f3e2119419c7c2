// SPDX-License-Identifier: MIT
#include "core/length.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One reference text that must be accepted, with the exact TLength it parses to (picometres, unit,
// number of decimals typed, and the Typed flag), the text LengthText gives back for it and its
// count of whole mils.
struct TAcceptedLength {
    std::string Text;
    TLength Length;
    std::string Shown;
    // Rounded to whole mils: "2 mm" is 78.740 mil, so 79, and "12.5 thou" falls on a tie and gives
    // the even 12.
    std::int32_t WholeMils;
};

TEST(ParseReferenceLength, AcceptsANumberWithItsUnitExactly) {
    // Spellings differ but read alike: a decimal comma, upper case, surrounding blanks, "mils",
    // "thou" and an inch mark each give one shown form; the last two cases sit exactly on
    // MaxReferencePicometres, since 1000 in is 25400 mm.
    const TAcceptedLength Cases[] = {
        {"2.54 mm", {2'540'000'000, luMillimetre, 2, true}, "2.54 mm", 100},
        {"2,54mm", {2'540'000'000, luMillimetre, 2, true}, "2.54 mm", 100},
        {"  5.08 MM ", {5'080'000'000, luMillimetre, 2, true}, "5.08 mm", 200},
        {"2 mm", {2'000'000'000, luMillimetre, 0, true}, "2 mm", 79},
        {"100 mm", {100'000'000'000, luMillimetre, 0, true}, "100 mm", 3937},
        {"3900 mil", {3900 * PicometresPerMil, luMil, 0, true}, "3900 mil", 3900},
        {"3900mils", {3900 * PicometresPerMil, luMil, 0, true}, "3900 mil", 3900},
        {"12.5 thou", {12'500 * PicometresPerMil / 1000, luMil, 1, true}, "12.5 mil", 12},
        {"4 in", {4 * PicometresPerInch, luInch, 0, true}, "4 in", 4000},
        {"0.1 inch", {PicometresPerInch / 10, luInch, 1, true}, "0.1 in", 100},
        {"1.5\"", {15 * PicometresPerInch / 10, luInch, 1, true}, "1.5 in", 1500},
        {"+1 mil", {PicometresPerMil, luMil, 0, true}, "1 mil", 1},
        {"0.0254 mm", {25'400'000, luMillimetre, 4, true}, "0.0254 mm", 1},
        {"1000 in", {MaxReferencePicometres, luInch, 0, true}, "1000 in", 1'000'000},
        {"25400 mm", {MaxReferencePicometres, luMillimetre, 0, true}, "25400 mm", 1'000'000},
    };
    for (const TAcceptedLength &Case : Cases) {
        const TParsedLength Parsed = ParseReferenceLength(Case.Text);
        // ASSERT rather than EXPECT: a refusal ends the whole test here, printing the parser's
        // reason, because the lines after it dereference the length.
        ASSERT_TRUE(Parsed.Length) << Case.Text << ": " << Parsed.Reason;
        EXPECT_EQ(*Parsed.Length, Case.Length) << Case.Text;
        // The shown text uses the short unit and a decimal point, so "2,54mm" shows as "2.54 mm"
        // and "3900mils" as "3900 mil".
        EXPECT_EQ(LengthText(*Parsed.Length), Case.Shown) << Case.Text;
        EXPECT_EQ(WholeMils(*Parsed.Length), Case.WholeMils) << Case.Text;
        // What is shown reads back as the same length.
        EXPECT_EQ(ParseReferenceLength(Case.Shown).Length, Parsed.Length) << Case.Text;
    }
}

// Each refused text must give no length and, word for word, the stated reason, so changing a
// message changes this test.
TEST(ParseReferenceLength, RefusesWithAReasonAndNothingElse) {
    // The decimal limits fall where a last digit stops being whole picometres: 0.00001 mil is 254
    // pm but 0.000001 mil is 25.4, hence 5 decimals in mil. "1e9 mm" is not read as an exponent:
    // everything after the digits is taken as the unit, and a 20-digit count of mils is reported
    // as too long.
    const std::pair<std::string, std::string> Cases[] = {
        {"12 parsecs", "\"parsecs\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
        {"0 mm", "a reference must be longer than 0"},
        {"0.000 in", "a reference must be longer than 0"},
        {"-3 in", "a reference cannot be negative"},
        {"1e9 mm", "\"e9 mm\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
        {"1001 in", "longer than 1000 in (25.4 m)"},
        {"25400.001 mm", "longer than 1000 in (25.4 m)"},
        {"99999999999999999999 mil", "longer than 1000 in (25.4 m)"},
        {"0.5 mil", "shorter than 1 mil (0.0254 mm)"},
        {"0.0253 mm", "shorter than 1 mil (0.0254 mm)"},
        {"0.000001 mil", "at most 5 decimals in mil"},
        {"0.0000000001 mm", "too many decimals: type a number and a unit, such as 2.54 mm, "
                            "3900 mil or 4 in"},
        {"2.54", "no unit: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"", "not a length: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"mm", "not a length: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"1.2.3 mm", "not a length: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"2 mm mm", "\"mm mm\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
    };
    for (const auto &[Text, Reason] : Cases) {
        const TParsedLength Parsed = ParseReferenceLength(Text);
        EXPECT_FALSE(Parsed.Length) << Text;
        EXPECT_EQ(Parsed.Reason, Reason) << Text;
    }
}

// Every length field reads with the one grammar: what a person types or pastes.
struct TTypedCase {
    // The text as typed or pasted, which may carry no-break or thin spaces, quote marks, a
    // trailing full stop or the unit spelt out.
    std::string Text;
    // Expected value in picometres; negative values pass here, unlike reference lengths, which
    // refuse "-3 in".
    std::int64_t Picometres;
    TLengthUnit Unit;
    // Canonical text kept in the calibration file; it must parse back to the same Picometres.
    std::string Shown;
};

// googletest calls this overload to print a parameter, so a failing instance is named by its typed
// text rather than by the struct's raw bytes.
void PrintTo(const TTypedCase &ACase, std::ostream *AStream) {
    *AStream << '"' << ACase.Text << '"';
}

class TypedLengthAccepted : public testing::TestWithParam<TTypedCase> {};

TEST_P(TypedLengthAccepted, ReadsAsThePersonMeantIt) {
    const TTypedCase &Case = GetParam();
    const TParsedLength Parsed = ParseTypedLength(Case.Text);
    ASSERT_TRUE(Parsed.Length) << Parsed.Reason;
    EXPECT_EQ(Parsed.Length->Picometres, Case.Picometres);
    EXPECT_EQ(Parsed.Length->Unit, Case.Unit);
    // The unit typed is kept for display: "0.254 cm" stays in cm and "2540um" shows as µm, not
    // converted to mm.
    EXPECT_EQ(LengthText(*Parsed.Length), Case.Shown);
    // What is shown, as the calibration file keeps it, reads back as the same length.
    EXPECT_EQ(ParseTypedLength(Case.Shown).Length->Picometres, Case.Picometres);
}

// Short names so expected values read as arithmetic: 2540 * Mm / 1000 is 2.54 mm, that is
// 2,540,000,000 pm.
constexpr std::int64_t Mm = PicometresPerMillimetre;
constexpr std::int64_t Inch = PicometresPerInch;

// Each value becomes its own test instance, so one misread paste fails alone, and each is also
// read back from its Shown text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedLengthAccepted,
    testing::Values(
        // Blanks a paste brings between number and unit: no-break, thin, narrow no-break.
        TTypedCase{"2.54\u00a0mm", 2540 * Mm / 1000, luMillimetre, "2.54 mm"},
        TTypedCase{"2.54\u2009mm", 2540 * Mm / 1000, luMillimetre, "2.54 mm"},
        TTypedCase{"\u00a02.54\u202fmm\u00a0", 2540 * Mm / 1000, luMillimetre, "2.54 mm"},
        // Inch marks, straight, doubled, double prime and typographic quote.
        TTypedCase{"1.5\"", 15 * Inch / 10, luInch, "1.5 in"},
        TTypedCase{"1.5''", 15 * Inch / 10, luInch, "1.5 in"},
        TTypedCase{"1.5\u2033", 15 * Inch / 10, luInch, "1.5 in"},
        TTypedCase{"1.5 \u201d", 15 * Inch / 10, luInch, "1.5 in"},
        // Abbreviations with their full stop, and the words.
        TTypedCase{"2.54 mm.", 2540 * Mm / 1000, luMillimetre, "2.54 mm"},
        TTypedCase{"4 in.", 4 * Inch, luInch, "4 in"},
        TTypedCase{"2 millimetres", 2 * Mm, luMillimetre, "2 mm"},
        TTypedCase{"2 Millimeter", 2 * Mm, luMillimetre, "2 mm"},
        TTypedCase{"1 inch", Inch, luInch, "1 in"},
        TTypedCase{"3 inches", 3 * Inch, luInch, "3 in"},
        TTypedCase{"0.254 cm", 2540 * Mm / 1000, luCentimetre, "0.254 cm"},
        TTypedCase{"2540 \u00b5m", 2540 * Mm / 1000, luMicrometre, "2540 \u00b5m"},
        TTypedCase{"2540um", 2540 * Mm / 1000, luMicrometre, "2540 \u00b5m"},
        TTypedCase{"2540 \u03bcm", 2540 * Mm / 1000, luMicrometre, "2540 \u00b5m"},
        // One or two digits after a comma are a decimal comma, never a thousands separator.
        TTypedCase{"149,6 mm", 1496 * Mm / 10, luMillimetre, "149.6 mm"},
        TTypedCase{"2,54mm", 2540 * Mm / 1000, luMillimetre, "2.54 mm"},
        TTypedCase{"1,0000 mil", PicometresPerMil, luMil, "1.0000 mil"},
        TTypedCase{"1000 mil", 1000 * PicometresPerMil, luMil, "1000 mil"},
        TTypedCase{"1.000 mil", PicometresPerMil, luMil, "1.000 mil"},
        // Simple fractions are exact.
        TTypedCase{"1/2 in", Inch / 2, luInch, "0.5 in"},
        TTypedCase{"1 1/2 in", 3 * Inch / 2, luInch, "1.5 in"},
        TTypedCase{"1\u00a01/2\"", 3 * Inch / 2, luInch, "1.5 in"},
        TTypedCase{"3/64 in", 3 * Inch / 64, luInch, "0.046875 in"},
        TTypedCase{"-1 mm", -Mm, luMillimetre, "-1 mm"}));

TEST(ParseTypedLength, AFractionIsExactAndADecimalAsExactAsItsLastDigit) {
    // The Typed flag tells the two readings apart: the fraction gives false, the same half inch
    // typed as a decimal gives true.
    EXPECT_FALSE(ParseTypedLength("1/2 in").Length->Typed);
    EXPECT_TRUE(ParseTypedLength("0.5 in").Length->Typed);
    // A third of an inch, to the inch's finest decimal, as it is shown and read back.
    const TLength Third = *ParseTypedLength("1/3 in").Length;
    // Eight decimals is the inch's finest that is still whole picometres: 0.00000001 in is 254 pm.
    EXPECT_EQ(LengthText(Third), "0.33333333 in");
    // This holds only if the fraction is itself held at 0.33333333 in, 254 × 33,333,333 =
    // 8,466,666,582 pm, not at the nearer 8,466,666,667.
    EXPECT_EQ(ParseTypedLength(LengthText(Third)).Length->Picometres, Third.Picometres);
}

// A comma followed by exactly three digits is refused, while one, two or four digits read as a
// decimal comma; the suggestion writes the number both ways with the short unit, even for
// "inches".
TEST(ParseTypedLength, RefusesWhatItCouldMisread) {
    const std::pair<std::string, std::string> Cases[] = {
        // "1,000" is a thousand to some and one to others.
        {"1,000 mil", "\"1,000\" may mean a thousand or one: write 1000 mil or 1.000 mil"},
        {"2,540 mm", "\"2,540\" may mean a thousand or one: write 2540 mm or 2.540 mm"},
        {"1,000 inches", "\"1,000\" may mean a thousand or one: write 1000 in or 1.000 in"},
        {"1,000.5 mil",
         "not a length: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"1/0 in", "a fraction needs a whole number above 0 under its line"},
        {"1/2/3 in", "not a length: type a number and a unit, such as 2.54 mm, 3900 mil or 4 in"},
        {"2 mm\u00a0x", "\"mm\u00a0x\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
        {"1.5'", "\"'\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
        {"0.0000001 um", "at most 6 decimals in \u00b5m"},
    };
    for (const auto &[Text, Reason] : Cases) {
        const TParsedLength Parsed = ParseTypedLength(Text);
        EXPECT_FALSE(Parsed.Length) << Text;
        EXPECT_EQ(Parsed.Reason, Reason) << Text;
    }
}

// The second argument is used only when the text has no unit; with no unit to suggest, the
// ambiguity message offers just the two numbers.
TEST(ParseTypedLength, TakesTheDefaultUnitOnlyWhereNoneIsTyped) {
    EXPECT_EQ(ParseTypedLength("149,6", luMillimetre).Length->Picometres, 1496 * Mm / 10);
    EXPECT_EQ(ParseTypedLength("5.9 in", luMillimetre).Length->Unit, luInch);
    EXPECT_EQ(ParseTypedLength("1,000", luMillimetre).Reason,
              "\"1,000\" may mean a thousand or one: write 1000 or 1.000");
}

// 2 mm is 78.7401... mil, shown to three decimals; 300 mil gives exactly 7.62 mm and 0.3 in,
// padded to 7.620 and 0.3000.
TEST(LengthInUnitText, ShowsTheOtherUnitRoundedHalfToEven) {
    EXPECT_EQ(LengthInUnitText(*ParseReferenceLength("2 mm").Length, luMil), "78.740 mil");
    EXPECT_EQ(LengthInUnitText(MilsLength(300), luMillimetre), "7.620 mm");
    EXPECT_EQ(LengthInUnitText(MilsLength(300), luInch), "0.3000 in");
}

// Rounding to whole mils keeps any nonzero length off 0: 0.5 and 0.1 mil give 1, -0.1 gives -1;
// other ties go to even, 2.5 to 2 and 3.5 to 4.
TEST(WholeMils, NeverGivesZeroForALengthAndTiesGoToEven) {
    EXPECT_EQ(WholeMils({PicometresPerMil / 2, luMil, 1}), 1) << "0.5 mil is not 0 mils";
    EXPECT_EQ(WholeMils({PicometresPerMil / 10, luMil, 1}), 1);
    EXPECT_EQ(WholeMils({-PicometresPerMil / 10, luMil, 1}), -1);
    EXPECT_EQ(WholeMils({0, luMil, 0}), 0);
    EXPECT_EQ(WholeMils({5 * PicometresPerMil / 2, luMil, 1}), 2) << "2.5 mil";
    EXPECT_EQ(WholeMils({7 * PicometresPerMil / 2, luMil, 1}), 4) << "3.5 mil";
}

} // namespace
