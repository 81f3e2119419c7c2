// SPDX-License-Identifier: MIT
#include "core/length.h"

#include <gtest/gtest.h>

namespace {

struct TAcceptedLength {
    std::string Text;
    TLength Length;
    std::string Shown;
    std::int32_t WholeMils;
};

TEST(ParseReferenceLength, AcceptsANumberWithItsUnitExactly) {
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
        ASSERT_TRUE(Parsed.Length) << Case.Text << ": " << Parsed.Reason;
        EXPECT_EQ(*Parsed.Length, Case.Length) << Case.Text;
        EXPECT_EQ(LengthText(*Parsed.Length), Case.Shown) << Case.Text;
        EXPECT_EQ(WholeMils(*Parsed.Length), Case.WholeMils) << Case.Text;
        // What is shown reads back as the same length.
        EXPECT_EQ(ParseReferenceLength(Case.Shown).Length, Parsed.Length) << Case.Text;
    }
}

TEST(ParseReferenceLength, RefusesWithAReasonAndNothingElse) {
    const std::pair<std::string, std::string> Cases[] = {
        {"12 parsecs", "\"parsecs\" is not a unit here: use mm, mil or in"},
        {"0 mm", "a reference must be longer than 0"},
        {"0.000 in", "a reference must be longer than 0"},
        {"-3 in", "a reference cannot be negative"},
        {"1e9 mm", "\"e9 mm\" is not a unit here: use mm, mil or in"},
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
        {"2 mm mm", "\"mm mm\" is not a unit here: use mm, mil or in"},
    };
    for (const auto &[Text, Reason] : Cases) {
        const TParsedLength Parsed = ParseReferenceLength(Text);
        EXPECT_FALSE(Parsed.Length) << Text;
        EXPECT_EQ(Parsed.Reason, Reason) << Text;
    }
}

TEST(LengthInUnitText, ShowsTheOtherUnitRoundedHalfToEven) {
    EXPECT_EQ(LengthInUnitText(*ParseReferenceLength("2 mm").Length, luMil), "78.740 mil");
    EXPECT_EQ(LengthInUnitText(MilsLength(300), luMillimetre), "7.620 mm");
    EXPECT_EQ(LengthInUnitText(MilsLength(300), luInch), "0.3000 in");
}

TEST(WholeMils, NeverGivesZeroForALengthAndTiesGoToEven) {
    EXPECT_EQ(WholeMils({PicometresPerMil / 2, luMil, 1}), 1) << "0.5 mil is not 0 mils";
    EXPECT_EQ(WholeMils({PicometresPerMil / 10, luMil, 1}), 1);
    EXPECT_EQ(WholeMils({-PicometresPerMil / 10, luMil, 1}), -1);
    EXPECT_EQ(WholeMils({0, luMil, 0}), 0);
    EXPECT_EQ(WholeMils({5 * PicometresPerMil / 2, luMil, 1}), 2) << "2.5 mil";
    EXPECT_EQ(WholeMils({7 * PicometresPerMil / 2, luMil, 1}), 4) << "3.5 mil";
}

} // namespace
