// SPDX-License-Identifier: MIT
#include "core/artwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Copper = 0xc87533;
constexpr std::uint32_t Board = 0x10304a;
constexpr std::uint32_t Silk = 0xf0f0f0;

// A colour ATo blended into AFrom by AShare (0 to 1), as an anti-aliasing renderer draws it.
std::uint32_t Blend(std::uint32_t AFrom, std::uint32_t ATo, double AShare) {
    std::uint32_t Result = 0;
    for (int Shift : {0, 8, 16}) {
        const double From = (AFrom >> Shift) & 0xff, To = (ATo >> Shift) & 0xff;
        Result |= std::uint32_t(std::lround(From + AShare * (To - From))) << Shift;
    }
    return Result;
}

// A small capture, board everywhere until painted.
struct TCapture {
    int Width, Height;
    std::vector<std::uint32_t> Pixels;

    TCapture(int AWidth, int AHeight)
        : Width(AWidth), Height(AHeight), Pixels(std::size_t(AWidth * AHeight), Board) {}
    void Fill(int ALeft, int ATop, int ARight, int ABottom, std::uint32_t AColour) {
        for (int Y = ATop; Y < ABottom; ++Y)
            for (int X = ALeft; X < ARight; ++X)
                Pixels[std::size_t(Y * Width + X)] = AColour;
    }
    TCaptureRows Rows() const {
        return [this](int ARow) { return Pixels.data() + std::size_t(ARow) * std::size_t(Width); };
    }
};

// The job's whole box, one byte a pixel, rendered in bands of ABand rows.
std::vector<std::uint8_t> Render(const TCapture &ACapture, const TArtworkJob &AJob, int ABand = 7) {
    TCopperClasses Classes({Copper}, {Board, Silk});
    TArtworkRenderer Renderer(AJob, ACapture.Rows(), Classes);
    std::vector<std::uint8_t> Out(std::size_t(Renderer.Width() * Renderer.Height()));
    for (int Row = 0; Row < Renderer.Height(); Row += ABand)
        Renderer.RenderBand(Row, std::min(ABand, Renderer.Height() - Row),
                            Out.data() + std::size_t(Row * Renderer.Width()), Renderer.Width());
    return Out;
}

TArtworkJob JobFor(const TCapture &ACapture, int ARight, int ABottom) {
    TArtworkJob Job;
    Job.CaptureWidth = ACapture.Width;
    Job.CaptureHeight = ACapture.Height;
    Job.Left = 0;
    Job.Top = 0;
    Job.Right = ARight;
    Job.Bottom = ABottom;
    Job.PrinterDpi = 600;
    return Job;
}

// The ink runs of one row as "first-last" pairs.
std::string Runs(const std::vector<std::uint8_t> &APixels, int AWidth, int ARow) {
    std::string Text;
    for (int X = 0; X < AWidth; ++X) {
        const std::uint8_t *Row = APixels.data() + std::size_t(ARow * AWidth);
        if (Row[X] && (X == 0 || !Row[X - 1]))
            Text += (Text.empty() ? "" : " ") + std::to_string(X) + "-";
        if (Row[X] && (X + 1 == AWidth || !Row[X + 1]))
            Text += std::to_string(X);
    }
    return Text;
}

TEST(CopperCoverage, ClassesFlatColoursAndBlendsByCoverage) {
    struct TCase {
        const char *Name;
        std::uint32_t Colour;
        int Coverage;
    };
    for (const TCase &Case : {
             TCase{"copper", Copper, CoverageOne},
             TCase{"copper within the tolerance", Copper + 0x101010, CoverageOne},
             TCase{"board", Board, 0},
             TCase{"silkscreen, not copper", Silk, 0},
             TCase{"a quarter copper on board", Blend(Board, Copper, 0.25), 64},
             TCase{"half copper on board", Blend(Board, Copper, 0.5), 128},
             TCase{"three quarters copper on silkscreen", Blend(Silk, Copper, 0.75), 191},
             TCase{"silkscreen on board is no copper", Blend(Board, Silk, 0.5), 0},
             // Far from every line: the nearest main colour decides.
             TCase{"a stray red nearest copper", 0xe04020, CoverageOne},
             TCase{"alpha ignored", 0xff000000 | Copper, CoverageOne},
         })
        EXPECT_NEAR(CopperCoverage(Case.Colour, {Copper}, {Board, Silk}), Case.Coverage, 1)
            << Case.Name;
}

TEST(CopperText, ReadsWhatIsWrittenAndRefusesTheRest) {
    EXPECT_EQ(CopperText({0xc87533, 0x00ff0a}), "#c87533,#00ff0a");
    EXPECT_EQ(ParseCopperText("#C87533, #00ff0a"), (TColours{0xc87533, 0x00ff0a}));
    EXPECT_EQ(ParseCopperText("#c87533,#c87533"), (TColours{0xc87533}));
    for (const char *Bad : {"", "c87533", "#c8753", "#c87533,", "#c87533;#00ff0a", "#g87533"})
        EXPECT_EQ(ParseCopperText(Bad), std::nullopt) << '"' << Bad << '"';
}

TEST(MainColours, MergesBlendsIntoTheirColourAndDropsSpecks) {
    // The edges' blends, common as they are, are no main colours.
    const std::vector<TColourArea> Histogram = {{Copper, 30000},
                                                {Board, 60000},
                                                {Board + 0x050505, 500},
                                                {Silk, 200},
                                                {0x00ff00, 50},
                                                {Blend(Board, Copper, 0.5), 400},
                                                {Blend(Board, Silk, 0.3), 300}};
    // 0x00ff00: 50 of 91450 pixels, under a thousandth.
    EXPECT_EQ(MainColours(Histogram),
              (std::vector<TColourArea>{{Board, 60500}, {Copper, 30000}, {Silk, 200}}));
}

struct TEdgeCase {
    const char *Name;
    int BoxWidth; // the capture's 100 columns printed this many dots wide
    double Edge;  // copper from column 0 to here, in capture pixels
    bool Mirror;
};

void PrintTo(const TEdgeCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class ArtworkEdgeTest : public testing::TestWithParam<TEdgeCase> {};

// An edge at a known position lands on the printer pixel boundary nearest to it.
TEST_P(ArtworkEdgeTest, LandsWithinHalfAPrinterPixel) {
    const TEdgeCase &Case = GetParam();
    TCapture Capture(100, 4);
    const int Whole = int(Case.Edge);
    Capture.Fill(0, 0, Whole, 4, Copper);
    Capture.Fill(Whole, 0, Whole + 1, 4, Blend(Board, Copper, Case.Edge - Whole));
    TArtworkJob Job = JobFor(Capture, Case.BoxWidth, 9);
    if (Case.Mirror)
        std::swap(Job.Left, Job.Right);
    const std::vector<std::uint8_t> Out = Render(Capture, Job);
    const double Scale = double(Case.BoxWidth) / Capture.Width;
    const double Expected = Case.Mirror ? Case.BoxWidth - Case.Edge * Scale : Case.Edge * Scale;
    for (int Row = 0; Row < 9; ++Row) {
        int Boundary = -1;
        for (int X = 1; X < Case.BoxWidth; ++X)
            if (Out[std::size_t(Row * Case.BoxWidth + X)] !=
                Out[std::size_t(Row * Case.BoxWidth + X - 1)])
                Boundary = Boundary < 0 ? X : -2;
        ASSERT_GE(Boundary, 0) << "one edge in row " << Row << ": "
                               << Runs(Out, Case.BoxWidth, Row);
        EXPECT_LE(std::abs(Boundary - Expected), 0.5 + 1.0 / 255 * Scale) << "row " << Row;
        EXPECT_EQ(Out[std::size_t(Row * Case.BoxWidth)], Case.Mirror ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ArtworkEdgeTest,
                         testing::Values(TEdgeCase{"upscaled 2.37", 237, 37.3, false},
                                         TEdgeCase{"upscaled 2.37, mirrored", 237, 37.3, true},
                                         TEdgeCase{"600/254 dpi", 236, 41.8, false},
                                         TEdgeCase{"downscaled 0.73", 73, 52.5, false},
                                         TEdgeCase{"an edge on a whole pixel", 150, 20.0, false},
                                         TEdgeCase{"one to one, a sixth", 100, 60.1667, false}),
                         [](const auto &AInfo) { return std::to_string(AInfo.index); });

// A bar 6 capture pixels wide at one to one.
TEST(ArtworkWidth, WholeDotsOnEveryEdge) {
    TCapture Capture(40, 20);
    Capture.Fill(17, 0, 23, 20, Copper);
    for (int Dots = MinWidthDots; Dots <= MaxWidthDots; ++Dots) {
        TArtworkJob Job = JobFor(Capture, 40, 20);
        Job.WidthDots = Dots;
        const std::vector<std::uint8_t> Out = Render(Capture, Job);
        // The bar runs the whole height, so the middle row shows the width alone.
        const std::string Expected =
            6 + 2 * Dots > 0 ? std::to_string(17 - Dots) + "-" + std::to_string(22 + Dots) : "";
        EXPECT_EQ(Runs(Out, 40, 10), Expected) << Dots << " dots";
    }
}

// Holes and gaps narrow as copper widens: a gap of two dots closes at +1, the copper joins.
TEST(ArtworkWidth, AGapThatClosesJoinsTheCopper) {
    TCapture Capture(30, 10);
    Capture.Fill(5, 0, 14, 10, Copper);
    Capture.Fill(16, 0, 25, 10, Copper);
    TArtworkJob Job = JobFor(Capture, 30, 10);
    EXPECT_EQ(Runs(Render(Capture, Job), 30, 5), "5-13 16-24");
    Job.WidthDots = 1;
    EXPECT_EQ(Runs(Render(Capture, Job), 30, 5), "4-25");
}

// Bands of any height give the same page as one band: the correction reaches across them.
TEST(ArtworkBands, AnyBandHeightGivesTheSamePage) {
    TCapture Capture(50, 50);
    Capture.Fill(10, 10, 40, 13, Copper);
    Capture.Fill(20, 20, 23, 45, Copper);
    for (const int Dots : {-1, 0, 2}) {
        TArtworkJob Job = JobFor(Capture, 123, 123);
        Job.WidthDots = Dots;
        const std::vector<std::uint8_t> Whole = Render(Capture, Job, 123);
        for (int Band : {1, 2, 5, 64})
            EXPECT_EQ(Render(Capture, Job, Band), Whole) << Band << " rows, " << Dots << " dots";
    }
}

// A dot unlike its four neighbours does not print: a laser either loses it or blots it.
TEST(ArtworkBands, NoDotStandsAlone) {
    TCapture Capture(12, 12);
    Capture.Fill(1, 1, 2, 2, Copper); // a copper speck
    Capture.Fill(5, 5, 11, 11, Copper);
    Capture.Fill(7, 7, 8, 8, Board);   // a pinhole in copper
    Capture.Fill(9, 3, 10, 5, Copper); // two dots together stay
    const std::vector<std::uint8_t> Out = Render(Capture, JobFor(Capture, 12, 12), 3);
    EXPECT_EQ(Runs(Out, 12, 1), "");
    EXPECT_EQ(Runs(Out, 12, 7), "5-10");
    EXPECT_EQ(Runs(Out, 12, 3), "9-9");
}

TEST(ArtworkBands, NegativeSwapsInkInTheBox) {
    TCapture Capture(10, 10);
    Capture.Fill(2, 2, 5, 5, Copper);
    TArtworkJob Job = JobFor(Capture, 10, 10);
    std::vector<std::uint8_t> Positive = Render(Capture, Job);
    Job.Negative = true;
    for (std::uint8_t &Pixel : Positive)
        Pixel ^= 1;
    EXPECT_EQ(Render(Capture, Job), Positive);
}

// A pad of copper 60 pixels across with a hole of 30 (1.27 mm at 600 dpi, one to one); an
// enclosed region over the bound and an open one beside it stay as captured in every mode.
class ArtworkDrillTest : public testing::Test {
protected:
    void SetUp() override {
        Capture.Fill(10, 10, 70, 70, Copper);
        Capture.Fill(25, 25, 55, 55, Board);
        Capture.Fill(17, 20, 18, 21, Blend(Board, Copper, 0.3)); // a blend inside the copper
        Capture.Fill(80, 10, 150, 70, Copper);                   // a ring with a large opening
        Capture.Fill(85, 15, 145, 65, Board);
        Capture.Fill(160, 0, 170, 30, Copper); // copper along an open area
    }
    std::vector<std::uint8_t> RenderWith(TDrillMode AMode) {
        TCopperClasses Classes({Copper}, {Board, Silk});
        TArtworkJob Job = JobFor(Capture, Capture.Width, Capture.Height);
        Job.Drill = AMode;
        Job.Holes = FindHoles(Capture.Width, Capture.Height, Capture.Rows(), Classes, 47);
        return Render(Capture, Job);
    }
    TCapture Capture{180, 80};
};

TEST_F(ArtworkDrillTest, FindsOnlyEnclosedHolesWithinTheBound) {
    TCopperClasses Classes({Copper}, {Board, Silk});
    const std::vector<THole> Holes =
        FindHoles(Capture.Width, Capture.Height, Capture.Rows(), Classes, 47);
    ASSERT_EQ(Holes.size(), 1u); // not the speck of blend, nor the open or the large regions
    EXPECT_DOUBLE_EQ(Holes[0].CentreColumn, 40.0);
    EXPECT_DOUBLE_EQ(Holes[0].CentreRow, 40.0);
    EXPECT_EQ(Holes[0].Runs.size(), 30u);
}

TEST_F(ArtworkDrillTest, CapturedFilledAndSmall) {
    const int W = Capture.Width;
    const std::vector<std::uint8_t> Captured = RenderWith(dmCaptured);
    EXPECT_EQ(Runs(Captured, W, 40), "10-24 55-69 80-84 145-149");
    const std::vector<std::uint8_t> Filled = RenderWith(dmFilled);
    EXPECT_EQ(Runs(Filled, W, 40), "10-69 80-84 145-149");
    // 0.4 mm at 600 dpi is 9.45 dots across, about the centre 40.0.
    const std::vector<std::uint8_t> Small = RenderWith(dmSmall);
    EXPECT_EQ(Runs(Small, W, 40), "10-34 45-69 80-84 145-149");
    EXPECT_EQ(Runs(Small, W, 35), "10-38 41-69 80-84 145-149");
    EXPECT_EQ(Runs(Small, W, 30), "10-69 80-84 145-149");
}

TEST(LadderLine, DotsOfEachWidthAndCorrection) {
    struct TCase {
        int WidthUm, Dpi, WidthDots, Dots;
    };
    for (const TCase &Case : {TCase{250, 600, 0, 6}, TCase{200, 600, 0, 5}, TCase{300, 600, 0, 7},
                              TCase{500, 600, 0, 12}, TCase{250, 600, 1, 8}, TCase{250, 600, -3, 0},
                              TCase{250, 1200, -2, 8}})
        EXPECT_EQ(LadderLineDots(Case.WidthUm, Case.Dpi, Case.WidthDots), Case.Dots)
            << Case.WidthUm << " um at " << Case.Dpi << " dpi, " << Case.WidthDots;
}

TEST(PackInk, HighBitFirstWithEitherInkBit) {
    const std::uint8_t Pixels[10] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    std::uint8_t Bits[2];
    PackInk(Pixels, 10, Bits, 1);
    EXPECT_EQ(Bits[0], 0x81);
    EXPECT_EQ(Bits[1], 0x80);
    PackInk(Pixels, 10, Bits, 0);
    EXPECT_EQ(Bits[0], 0x7e);
    EXPECT_EQ(Bits[1], 0x7f);
}

} // namespace
