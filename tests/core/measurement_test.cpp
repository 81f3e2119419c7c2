// SPDX-License-Identifier: MIT
#include "core/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The int64 extremes, used below for marks, uncertainties and references at both ends of the
// range.
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// Column units: thousandths of a pixel.
constexpr std::int64_t Px(double APixels) {
    // Adding ±0.5 before the cast, which truncates toward zero, rounds half away from zero:
    // Px(120.25) is 120250 and Px(0.0004) is 0.
    return static_cast<std::int64_t>(APixels * 1000.0 + (APixels < 0 ? -0.5 : 0.5));
}

TMark Clicked(double APixels) {
    // A hand click: position rounded to thousandths of a pixel, with the header's whole-pixel
    // uncertainty.
    return {Px(APixels), WholePixelUncertainty};
}

// A snapped mark, with its own uncertainty, also in thousandths of a pixel.
TMark Snapped(double APixels, double AUncertaintyPixels) {
    return {Px(APixels), Px(AUncertaintyPixels)};
}

// A preset reference is a whole number of mils with uncertainty 0: 300 mil is 7,620,000,000 pm.
TReferenceLength Preset(std::int64_t AMils) {
    return {AMils * PicometresPerMil, 0};
}

// One row of the estimate table: Name becomes the instance's name through the lambda at the end of
// the instantiation; Text is the strip's figures and Hint the expected hint, empty for none.
struct TEstimateCase {
    const char *Name;
    TMark First, Second;
    TReferenceLength Reference;
    const char *Text;
    const char *Hint;
};

void PrintTo(const TEstimateCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

// Empty text, as ResolutionHint gives when no hint is due.
const char *const NoHint = "";
// Expected where the reference's last digit outweighs the marks, as in TypedTwoDecimals: 0.23 %
// from 2.54 mm against 0.21 % from 0.042 pixel over 40 pixels, doubled like the shown figure.
const char *const DigitsHint = "a longer reference would help: the board's width, or a row of "
                               "pads; or, if the reference is exact, type it with more digits";

// The figures as the exact strip shows them: "999.17 px/in ± 0.14 %".
std::string FiguresText(const TResolutionEstimate &AEstimate) {
    // Joins the two formatted figures; each formatter is also tested on its own below.
    return PixelsPerInchText(AEstimate.PixelsPerInch) + " ± " +
           UncertaintyPercentText(AEstimate.Relative);
}

class EstimateResolutionTable : public testing::TestWithParam<TEstimateCase> {};

TEST_P(EstimateResolutionTable, GivesTheStatedFigures) {
    const TEstimateCase &Case = GetParam();
    const auto Estimate = EstimateResolution(Case.First, Case.Second, Case.Reference);
    ASSERT_TRUE(Estimate);
    EXPECT_EQ(FiguresText(*Estimate), Case.Text);
    EXPECT_EQ(ResolutionHint(*Estimate), Case.Hint);
}

// Worked row, ClickedPreset: 300 pixels over 300 mil, 0.3 in, is 1000 px/in; 0.71 pixel over 300
// is 0.24 %, and the shown 0.47 % is twice that.
INSTANTIATE_TEST_SUITE_P(
    Marks, EstimateResolutionTable,
    testing::Values(
        // Two clicks 300 pixels apart: each half a pixel, 0.71 pixel together, 0.24 % of 300.
        TEstimateCase{"ClickedPreset", Clicked(100), Clicked(400), Preset(300),
                      "1000.00 px/in ± 0.47 %", LongerReferenceHint},
        TEstimateCase{"ClickedFractional", Clicked(100), Clicked(389), Preset(300),
                      "963.33 px/in ± 0.49 %", LongerReferenceHint},
        // The second mark left of the first, or a negative reference from a file: the sign
        // goes to the resolution, the uncertainty stays.
        TEstimateCase{"Reversed", Clicked(400), Clicked(100), Preset(300),
                      "-1000.00 px/in ± 0.47 %", LongerReferenceHint},
        TEstimateCase{"NegativeReference", Clicked(100), Clicked(400), Preset(-300),
                      "-1000.00 px/in ± 0.47 %", LongerReferenceHint},
        // Snapped marks over a typed board width: the reference's last digit (1 mil) outweighs
        // the marks' 0.05 pixel.
        TEstimateCase{"SnappedTypedMils",
                      Snapped(120.25, 0.04),
                      Snapped(3896.9, 0.03),
                      {3900 * PicometresPerMil, PicometresPerMil},
                      "968.37 px/in ± 0.015 %",
                      NoHint},
        // "2.54 mm" may be anything from 2.535 to 2.545 mm: 0.23 % alone.
        TEstimateCase{"TypedTwoDecimals",
                      Snapped(10, 0.03),
                      Snapped(50, 0.03),
                      {2'540'000'000, 10'000'000},
                      "400.00 px/in ± 0.31 %",
                      DigitsHint},
        TEstimateCase{"TypedThreeDecimals",
                      Snapped(10, 0.03),
                      Snapped(50, 0.03),
                      {2'540'000'000, 1'000'000},
                      "400.00 px/in ± 0.21 %",
                      LongerReferenceHint},
        // Exact marks and an exact reference leave nothing to doubt.
        TEstimateCase{"NothingUncertain", Snapped(0, 0), Snapped(1000, 0), Preset(1000),
                      "1000.00 px/in ± 0 %", NoHint}),
    [](const auto &AInfo) { return AInfo.param.Name; });

// The hint appears exactly when the figure shown is above 0.1 %: one mark of one pixel and
// an exact one, the two-digit figure 200 / pixels.
struct THintCase {
    // Distance of the uncertain mark from the exact one at 0, in pixels.
    double Pixels;
    const char *Percent;
    bool Hint;
};

void PrintTo(const THintCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Pixels << " pixels";
}

class HintThreshold : public testing::TestWithParam<THintCase> {};

// Only the second mark is uncertain, by one pixel, and the 1000 mil reference is exact, so the
// shown figure is 200 / Pixels percent.
TEST_P(HintThreshold, FollowsTheFigureShown) {
    const auto Estimate =
        EstimateResolution(Snapped(0, 0), Snapped(GetParam().Pixels, 1), Preset(1000));
    ASSERT_TRUE(Estimate);
    EXPECT_EQ(UncertaintyPercentText(Estimate->Relative), GetParam().Percent);
    // At 1905 pixels 200/1905 is 0.10499 %, above 0.1 % yet shown as 0.10 %, and no hint is
    // expected; at 1904 it is 0.10504 %, shown as 0.11 %, with the hint: the hint follows the
    // rounded text.
    EXPECT_EQ(ResolutionHint(*Estimate), GetParam().Hint ? LongerReferenceHint : "");
}

INSTANTIATE_TEST_SUITE_P(Pixels, HintThreshold,
                         testing::Values(THintCase{100000, "0.0020 %", false},
                                         THintCase{2000, "0.10 %", false},
                                         THintCase{1905, "0.10 %", false},
                                         THintCase{1904, "0.11 %", true},
                                         THintCase{1000, "0.20 %", true}));

// The table shows 200 times Relative as a percent to two significant digits: 0.0007071 gives
// 0.1414, so "0.14 %"; 0.00499 gives 0.998, which carries to "1.0", not "1.00"; whole digits are
// never cut, so 35.36 shows as 7072, and zero as a bare "0".
TEST(UncertaintyPercentText, TwoSignificantDigitsAlsoWhereRoundingCarries) {
    const struct {
        double Relative;
        const char *Text;
    } Cases[] = {{0, "0 %"},
                 {0.0007071, "0.14 %"},
                 {0.00002, "0.0040 %"},
                 {0.0000499, "0.010 %"},
                 {0.000499, "0.10 %"},
                 {0.00499, "1.0 %"},
                 {0.0499, "10 %"},
                 {0.1234, "25 %"},
                 {0.4999, "100 %"},
                 {35.36, "7072 %"},
                 {std::numeric_limits<double>::infinity(), "inf %"}};
    for (const auto &Case : Cases)
        EXPECT_EQ(UncertaintyPercentText(Case.Relative), Case.Text) << Case.Relative;
}

// One unit of the last decimal typed, in picometres: a mil is 25,400,000 pm, so three decimals
// give 25,400; under one picometre it is 0, so 8 decimals of a mil, 0.254 pm, count as exact.
TEST(RoundingUnit, OneUnitOfTheLastDigitTyped) {
    const struct {
        std::int64_t Unit;
        int Decimals;
        std::int64_t Picometres;
    } Cases[] = {{PicometresPerMillimetre, 2, 10'000'000},    // "2.54 mm"
                 {PicometresPerMillimetre, 0, 1'000'000'000}, // "100 mm"
                 {PicometresPerMil, 0, 25'400'000},           // "3900 mil"
                 {PicometresPerMil, 3, 25'400},               // "0.125 mil"
                 {PicometresPerInch, 4, 2'540'000},           // "1.2345 in"
                 {PicometresPerMillimetre, 9, 1},             // a picometre
                 {PicometresPerMillimetre, 10, 0},            // finer: exact
                 {PicometresPerMil, 8, 0}};
    for (const auto &Case : Cases)
        EXPECT_EQ(RoundingUnit(Case.Unit, Case.Decimals), Case.Picometres)
            << Case.Unit << " " << Case.Decimals;
}

// No estimate when the marks coincide, leaving no pixel distance, or when the reference is 0.
TEST(EstimateResolution, NoResolutionWithoutDistanceOrReference) {
    EXPECT_FALSE(EstimateResolution(Clicked(250), Clicked(250), Preset(300)));
    EXPECT_FALSE(EstimateResolution(Clicked(100), Clicked(400), Preset(0)));
    EXPECT_FALSE(EstimateResolution(Snapped(0, 0), Snapped(0, 0), {0, 0}));
}

// The column difference Int64Max − Int64Min does not fit in an int64, and uncertainties sit at
// both extremes; every pairing of these marks and references must still give finite figures and a
// text.
TEST(EstimateResolution, ExtremeInputsGiveFiniteFigures) {
    const TMark Cases[][2] = {
        {{Int64Min, Int64Max}, {Int64Max, Int64Max}},
        {{Int64Max, Int64Min}, {Int64Min, Int64Min}},
        {{0, Int64Max}, {1, Int64Max}},
    };
    for (const auto &Marks : Cases)
        for (const TReferenceLength Reference :
             {TReferenceLength{1, Int64Max}, TReferenceLength{Int64Max, Int64Min},
              TReferenceLength{Int64Min, 1}}) {
            const auto Estimate = EstimateResolution(Marks[0], Marks[1], Reference);
            ASSERT_TRUE(Estimate);
            EXPECT_TRUE(std::isfinite(Estimate->PixelsPerInch));
            EXPECT_TRUE(std::isfinite(Estimate->Relative));
            EXPECT_FALSE(FiguresText(*Estimate).empty());
        }
}

TEST(EstimateResolution, WholePixelsGiveTheExactQuotient) {
    // 300 mils over 289 pixels: 963.3333... px/in to the last bit.
    const auto Estimate = EstimateResolution(Clicked(100), Clicked(389), Preset(300));
    ASSERT_TRUE(Estimate);
    // Exact double equality, not a tolerance: 289 pixels over 300 mil must come out bit for bit as
    // the single division 289000.0 / 300.0.
    EXPECT_EQ(Estimate->PixelsPerInch, 289000.0 / 300.0);
    EXPECT_EQ(PixelsPerInchText(Estimate->PixelsPerInch), "963.33 px/in");
}

// An estimate carrying the given resolution and relative uncertainty, its third field 0 and its
// fourth the relative figure again, to feed CheckDistance directly.
TResolutionEstimate Calibration(double APixelsPerInch, double ARelative) {
    return {APixelsPerInch, ARelative, 0, ARelative};
}

// A point with separate column and row uncertainties, all converted to thousandths of a pixel.
TPointMark Point(double AColumn, double ARow, double AColumnUncertainty, double ARowUncertainty) {
    return {Px(AColumn), Px(ARow), Px(AColumnUncertainty), Px(ARowUncertainty)};
}

TPointMark ClickedPoint(double AColumn, double ARow) {
    return {Px(AColumn), Px(ARow), WholePixelUncertainty, WholePixelUncertainty};
}

struct TDistanceTexts {
    const char *Across, *Down, *Direct;
};

// ASSERT in a void helper returns only from the helper, so a missing check fails here without
// formatting the three lengths.
void ExpectTexts(const std::optional<TDistanceCheck> &ACheck, const TDistanceTexts &ATexts) {
    ASSERT_TRUE(ACheck);
    EXPECT_EQ(MeasuredLengthText("across", ACheck->Across), ATexts.Across);
    EXPECT_EQ(MeasuredLengthText("down", ACheck->Down), ATexts.Down);
    EXPECT_EQ(MeasuredLengthText("direct", ACheck->Direct), ATexts.Direct);
}

TEST(CheckDistance, ThreeFourFiveCombinesPointsAndCalibration) {
    // Columns known to 0.3 pixel, rows to 0.4, the calibration to 0.1 %; along the line the
    // axes weigh 3/5 and 4/5.
    const TDistanceTexts Texts{"across 300.0 mil = 7.62 mm = 0.3000 in ± 0.35 %",
                               "down 400.0 mil = 10.16 mm = 0.4000 in ± 0.35 %",
                               "direct 500.0 mil = 12.70 mm = 0.5000 in ± 0.29 %"};
    const TPointMark From = Point(100, 200, 0.3, 0.4), To = Point(400, 600, 0.3, 0.4);
    ExpectTexts(CheckDistance(Calibration(1000, 0.001), From, To), Texts);
    // Whichever way round the points and whichever sign the resolution has.
    ExpectTexts(CheckDistance(Calibration(1000, 0.001), To, From), Texts);
    // The same texts with the points swapped and with a negative resolution: lengths and
    // uncertainties are shown without sign.
    ExpectTexts(CheckDistance(Calibration(-1000, 0.001), From, To), Texts);
}

// At 1000 px/in a pixel is a mil: 1234.5 pixels across is 1234.5 mil, 1.2345 in and 31.3563 mm.
TEST(CheckDistance, LengthsInEveryUnit) {
    const auto Check =
        CheckDistance(Calibration(1000, 0), ClickedPoint(0, 10), ClickedPoint(1234.5, 10));
    // 0.11 % of 1234.5 mil is about the same 1.4 mil the zero-length down axis shows: two clicks'
    // uncertainty does not shrink with distance.
    ExpectTexts(Check, {"across 1234.5 mil = 31.36 mm = 1.2345 in ± 0.11 %",
                        "down 0.0 mil = 0.00 mm = 0.0000 in ± 1.4 mil",
                        "direct 1234.5 mil = 31.36 mm = 1.2345 in ± 0.11 %"});
    // EXPECT_DOUBLE_EQ allows four units in the last place, since 1234.5 × 0.0254 need not be
    // exact in binary.
    EXPECT_DOUBLE_EQ(Check->Across.Millimetres(), 31.3563);
    EXPECT_DOUBLE_EQ(Check->Across.Mils(), 1234.5);
    // Points a few hundredths of a mil apart read as 0.0 mil: their uncertainty is said in mils,
    // not as hundreds of percent of nothing.
    const auto Near =
        CheckDistance(Calibration(1000, 0), ClickedPoint(0, 10), Point(0.04, 2010, 0.5, 0.5));
    ASSERT_TRUE(Near);
    EXPECT_EQ(MeasuredLengthText("across", Near->Across),
              "across 0.0 mil = 0.00 mm = 0.0000 in ± 1.4 mil");
}

// Both points on one spot: each axis keeps the two clicks' ±1.4 mil, and the direct figure takes
// both axes, √2 × 1.4 ≈ 2.0 mil.
TEST(CheckDistance, SameSpotTakesBothAxesUncertainty) {
    ExpectTexts(CheckDistance(Calibration(1000, 0.001), ClickedPoint(5, 5), ClickedPoint(5, 5)),
                {"across 0.0 mil = 0.00 mm = 0.0000 in ± 1.4 mil",
                 "down 0.0 mil = 0.00 mm = 0.0000 in ± 1.4 mil",
                 "direct 0.0 mil = 0.00 mm = 0.0000 in ± 2.0 mil"});
}

// No check from a resolution of 0, infinity or NaN, nor from an infinite relative uncertainty; at
// 1e-307 px/in the 100 pixels here would be 1e309 in, above the largest double.
TEST(CheckDistance, NothingWithoutAUsableResolution) {
    const TPointMark From = ClickedPoint(0, 0), To = ClickedPoint(100, 100);
    const double Infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(CheckDistance(Calibration(0, 0.001), From, To));
    EXPECT_FALSE(CheckDistance(Calibration(Infinity, 0.001), From, To));
    EXPECT_FALSE(CheckDistance(Calibration(std::nan(""), 0.001), From, To));
    EXPECT_FALSE(CheckDistance(Calibration(1e-307, 0.001), From, To));
    EXPECT_FALSE(CheckDistance(Calibration(1000, Infinity), From, To));
}

// Marks 0.001 pixel apart over Int64Max picometres, about 3.6e8 in, give about 2.8e-12 px/in; the
// points span about 1.8e16 pixels each way, 2.6e16 along the diagonal, so about 9e27 in, past the
// 1e27 checked.
TEST(CheckDistance, ExtremePointsAtTheWeakestCalibrationStayFinite) {
    // The smallest resolution an estimate can give: one thousandth of a pixel over the
    // longest reference.
    const auto Weakest = EstimateResolution({0, Int64Max}, {1, Int64Max}, {Int64Max, Int64Max});
    ASSERT_TRUE(Weakest);
    // Uncertainties at both int64 extremes, negative ones included; only a check and a nonempty
    // text are required.
    const TPointMark From{Int64Min, Int64Min, Int64Max, Int64Min};
    const TPointMark To{Int64Max, Int64Max, Int64Min, Int64Max};
    const auto Check = CheckDistance(*Weakest, From, To);
    ASSERT_TRUE(Check);
    EXPECT_GT(Check->Direct.Inches, 1e27);
    EXPECT_FALSE(MeasuredLengthText("direct", Check->Direct).empty());
}

} // namespace
