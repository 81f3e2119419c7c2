// SPDX-License-Identifier: MIT
#include "core/feature_centre.h"
#include "tools/pad_capture.h"
#include "tools/snap_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace padcapture;

namespace {

constexpr std::uint32_t Green = 0x1b5e20, Copper = 0xd4a017, White = 0xffffff, Black = 0x000000,
                        Silk = 0xf0f0f0;
constexpr int Bound = 250;

std::optional<TFeatureCentre> Snap(const TCapture &ACapture, int AColumn, int ARow,
                                   int ABound = Bound) {
    const TPixelBox Box = SnapRegionAround(AColumn, ARow, ACapture.Width, ACapture.Height, ABound);
    TPixelRegion Region;
    Region.Left = Box.Left;
    Region.Top = Box.Top;
    Region.Width = Box.Width;
    Region.Height = Box.Height;
    Region.Stride = ACapture.Width;
    Region.Pixels =
        ACapture.Pixels.data() + static_cast<std::size_t>(Box.Top) * ACapture.Width + Box.Left;
    return FindFeatureCentre(Region, AColumn, ARow, ABound);
}

// A small picture drawn pixel by pixel: '.' background, '#' feature, digits a blend of the
// two in tenths ('5' is half covered).
struct TAsciiPicture {
    int Width, Height;
    std::vector<std::uint32_t> Pixels;
};
TAsciiPicture FromRows(const std::vector<std::string> &ARows) {
    TAsciiPicture Picture{static_cast<int>(ARows[0].size()), static_cast<int>(ARows.size()), {}};
    for (const std::string &Row : ARows) {
        for (char Pixel : Row) {
            const double Cover = Pixel == '#' ? 1 : Pixel == '.' ? 0 : (Pixel - '0') / 10.0;
            const auto Level = static_cast<std::uint32_t>(std::lround(Cover * 255));
            Picture.Pixels.push_back(0xff000000 | Level << 16 | Level << 8 | Level);
        }
    }
    return Picture;
}
std::optional<TFeatureCentre> SnapAscii(const TAsciiPicture &APicture, int AColumn, int ARow) {
    TPixelRegion Region{
        0, 0, APicture.Width, APicture.Height, APicture.Width, APicture.Pixels.data()};
    return FindFeatureCentre(Region, AColumn, ARow, Bound);
}

TEST(FeatureCentre, WholeAndFractionalCentresInThousandthsOfAColumn) {
    const std::vector<std::string> Rows{
        "..............", "..............", "...#####......", "...#####......",
        "...#####......", "...#####......", "..............", "..............",
    };
    // Five columns 3 to 7 and four rows 2 to 5: the centre is column 5 and row 3.5.
    const auto Centre = SnapAscii(FromRows(Rows), 4, 3);
    ASSERT_TRUE(Centre);
    EXPECT_EQ(Centre->Column, 5000);
    EXPECT_EQ(Centre->Row, 3500);
    EXPECT_EQ(Centre->Bounds, (TPixelBox{3, 2, 5, 4}));
    EXPECT_FALSE(Centre->AntiAliased);
    // Hard edges, every row alike: the centre lies anywhere within half a pixel of 5, and is
    // stated as spread evenly over that pixel (1 / sqrt(12)).
    EXPECT_EQ(Centre->ColumnUncertainty, 289);

    // Partly covered edge pixels move the edges: a quarter on the left (left edge at 2.25),
    // three quarters on the right (right edge at 8.25), so the centre lies at 5.25.
    const std::vector<std::string> Blended{
        "..............", "..............", "..3#####7.....", "..3#####7.....",
        "..3#####7.....", "..3#####7.....", "..............", "..............",
    };
    const auto Moved = SnapAscii(FromRows(Blended), 5, 4);
    ASSERT_TRUE(Moved);
    // Tenths drawn in 8 bits: 0.3 and 0.7 are read back to within half a level.
    EXPECT_NEAR(Moved->Column, 5200, 3);
    EXPECT_TRUE(Moved->AntiAliased);
    EXPECT_LE(Moved->ColumnUncertainty, 20);
    // A click on an edge pixel finds the same feature.
    const auto FromEdge = SnapAscii(FromRows(Blended), 8, 3);
    ASSERT_TRUE(FromEdge);
    EXPECT_EQ(FromEdge->Column, Moved->Column);
}

TEST(FeatureCentre, RegionAroundAClickIsClippedToThePicture) {
    EXPECT_EQ(SnapRegionAround(100, 100, 1000, 800, 50), (TPixelBox{48, 48, 105, 105}));
    EXPECT_EQ(SnapRegionAround(0, 799, 1000, 800, 50), (TPixelBox{0, 747, 53, 53}));
    // The bound is capped, so a huge bound still reads a small region.
    EXPECT_EQ(SnapRegionAround(5000, 5000, 16000, 12000, 100000).Width,
              2 * (MaxFeatureExtent + EdgeMargin) + 1);
    EXPECT_EQ(SnapRegionAround(-1, 5, 10, 10, 50), TPixelBox{});
    EXPECT_EQ(SnapRegionAround(10, 5, 10, 10, 50), TPixelBox{});
}

TEST(FeatureCentre, RefusesRegionsItCannotRead) {
    const std::vector<std::uint32_t> Pixels(100, 0xff000000);
    EXPECT_FALSE(FindFeatureCentre({0, 0, 10, 10, 10, nullptr}, 5, 5, Bound));
    EXPECT_FALSE(FindFeatureCentre({0, 0, 10, 10, 9, Pixels.data()}, 5, 5, Bound));
    EXPECT_FALSE(FindFeatureCentre({0, 0, 10, 10, 10, Pixels.data()}, 10, 5, Bound));
    EXPECT_FALSE(FindFeatureCentre({20, 0, 10, 10, 10, Pixels.data()}, 5, 5, Bound));
    EXPECT_FALSE(FindFeatureCentre({0, 0, 10, 10, 10, Pixels.data()}, 5, 5, 2));
}

// One feature case: a scene around a pad whose centre is at (200, 200) mils plus a small
// offset (so the pad falls on different fractions of a pixel), clicked at a point given in
// mils from the pad's centre.
struct TCase {
    const char *Name;
    std::vector<TShape> (*Scene)(double AX, double AY);
    double ClickX = 0, ClickY = 0; // mils from the centre
    // Below this resolution its ring may be too thin for a pixel of the pure colour, and the
    // click may find nothing.
    double MustFindFrom = 0;
};

std::vector<TShape> RoundPad(double AX, double AY) {
    return Pad({skDisc, AX, AY, 60, 60, 0, 0, Copper}, 0, 0);
}
std::vector<TShape> DrilledPad(double AX, double AY) {
    return Pad({skDisc, AX, AY, 70, 70, 0, 0, Copper}, 35, Green);
}
std::vector<TShape> DrilledPadBlackHole(double AX, double AY) {
    return Pad({skDisc, AX, AY, 70, 70, 0, 0, Copper}, 35, Black);
}
std::vector<TShape> SquarePad(double AX, double AY) {
    return Pad({skBox, AX, AY, 60, 60, 0, 0, Copper}, 0, 0);
}
std::vector<TShape> OctagonalPad(double AX, double AY) {
    return Pad({skOctagon, AX, AY, 70, 70, 0, 0, Copper}, 32, Green);
}
std::vector<TShape> OblongPadUpright(double AX, double AY) {
    return Pad({skOblong, AX, AY, 50, 100, 0, 0, Copper}, 0, 0);
}
std::vector<TShape> OblongPadLying(double AX, double AY) {
    return Pad({skOblong, AX, AY, 100, 50, 0, 0, Copper}, 28, Green);
}
std::vector<TShape> Via(double AX, double AY) {
    return Pad({skDisc, AX, AY, 50, 50, 0, 0, Copper}, 20, Green);
}
std::vector<TShape> Hole(double AX, double AY) {
    return {{skDisc, AX, AY, 45, 45, 0, 0, Black}};
}
std::vector<TShape> BlackOnWhite(double AX, double AY) {
    return {{skBox, 0, 0, 2000, 2000, 0, 0, White}, {skDisc, AX, AY, 60, 60, 0, 0, Black}};
}
std::vector<TShape> WhiteOnBlack(double AX, double AY) {
    return {{skBox, 0, 0, 2000, 2000, 0, 0, Black},
            {skOctagon, AX, AY, 60, 60, 0, 0, White},
            {skDisc, AX, AY, 25, 25, 0, 0, Black}};
}
std::vector<TShape> WithTrack(double AX, double AY, double AToX, double AToY, double AWidth) {
    std::vector<TShape> Shapes{{skStroke, AX, AY, AWidth, AWidth, AToX, AToY, Copper}};
    for (const TShape &Shape : DrilledPad(AX, AY))
        Shapes.push_back(Shape);
    return Shapes;
}
std::vector<TShape> TrackLeft(double AX, double AY) {
    return WithTrack(AX, AY, AX - 400, AY, 20);
}
std::vector<TShape> TrackRight(double AX, double AY) {
    return WithTrack(AX, AY, AX + 400, AY + 3, 25);
}
std::vector<TShape> TrackUp(double AX, double AY) {
    return WithTrack(AX, AY, AX, AY - 400, 20);
}
std::vector<TShape> TrackDown(double AX, double AY) {
    return WithTrack(AX, AY, AX - 4, AY + 400, 12);
}
std::vector<TShape> TrackDiagonal(double AX, double AY) {
    return WithTrack(AX, AY, AX + 300, AY - 300, 20);
}
std::vector<TShape> TracksOnThreeSides(double AX, double AY) {
    std::vector<TShape> Shapes = WithTrack(AX, AY, AX - 400, AY + 10, 15);
    Shapes.insert(Shapes.begin(), {{skStroke, AX, AY, 15, 15, AX + 400, AY - 10, Copper},
                                   {skStroke, AX, AY, 15, 15, AX, AY + 400, Copper}});
    return Shapes;
}
std::vector<TShape> SquareWithTrack(double AX, double AY) {
    return {{skStroke, AX, AY, 25, 25, AX + 300, AY, Copper},
            {skBox, AX, AY, 70, 70, 0, 0, Copper}};
}
// Pads 100 mils apart, 30 mils gaps: at 96.4 pixels per inch about three pixels.
std::vector<TShape> CloseNeighbours(double AX, double AY) {
    std::vector<TShape> Shapes;
    for (double X : {AX - 100, AX, AX + 100})
        for (const TShape &Shape : Pad({skDisc, X, AY, 70, 70, 0, 0, Copper}, 30, Green))
            Shapes.push_back(Shape);
    for (const TShape &Shape : Pad({skDisc, AX, AY + 100, 70, 70, 0, 0, Copper}, 30, Green))
        Shapes.push_back(Shape);
    return Shapes;
}
std::vector<TShape> TextNearby(double AX, double AY) {
    std::vector<TShape> Shapes = Text("RE8", AX + 55, AY - 30, 60, 8, Silk);
    const std::vector<TShape> Label = Text("TO", AX - 60, AY + 55, 40, 6, Copper);
    Shapes.insert(Shapes.end(), Label.begin(), Label.end());
    for (const TShape &Shape : DrilledPad(AX, AY))
        Shapes.push_back(Shape);
    return Shapes;
}

const TCase FoundCases[] = {
    {"round", RoundPad},
    {"round, clicked near its edge", RoundPad, 24, -10},
    {"drilled, clicked on the ring", DrilledPad, -27, 0},
    {"drilled, clicked in the hole", DrilledPad},
    {"drilled black hole, on the ring", DrilledPadBlackHole, 0, 27},
    {"drilled black hole, in the hole", DrilledPadBlackHole, 5, 0},
    {"square", SquarePad, 20, 20},
    {"octagonal, drilled", OctagonalPad, 25, -5},
    {"oblong upright", OblongPadUpright, 0, 30},
    {"oblong lying, drilled", OblongPadLying, 35, 0},
    {"via", Via, 17, 0, 200},
    {"hole", Hole},
    {"black on white", BlackOnWhite, 10, 0},
    {"white on black", WhiteOnBlack, -24, 0},
    {"track on the left", TrackLeft, 25, 0},
    {"track on the right", TrackRight, -25, 0},
    {"track above", TrackUp, 0, 25},
    {"track below", TrackDown, 25, 0},
    {"track at 45 degrees", TrackDiagonal, -25, 0},
    {"tracks on three sides", TracksOnThreeSides, 0, -25},
    // A track this wide (a third of the pad) spoils the pad's symmetry: refused or right.
    {"square with a wide track", SquareWithTrack, -20, 10, 1000},
    {"close neighbours", CloseNeighbours, 25, 0},
    {"text nearby", TextNearby, -25, 0},
};

struct TResolution {
    double PixelsPerInch;
    TEdgeKind Edges;
    double Tolerance; // pixels, the largest error allowed
    // At 96.4 pixels per inch the rings of the drilled pads are under two pixels wide and
    // the click may find nothing; hard edges leave a tracked pad or a hole a pixel short of
    // symmetric at some places, and it is refused. What it finds must still be right.
    bool MustFind;
};
// Hard edges: each edge is known to within a pixel, so the centre to within half a pixel.
const TResolution Resolutions[] = {
    {163.7, ekAntiAliased, 0.05, true}, {287.9, ekAntiAliased, 0.05, true},
    {96.4, ekAntiAliased, 0.05, false}, {163.7, ekHard, 0.5, false},
    {287.9, ekHard, 0.5, false},        {96.4, ekHard, 0.5, false},
};
// Offsets in mils of the pad from (200, 200): different fractions of a pixel at every
// resolution.
const double Offsets[][2] = {{0, 0}, {1.3, 2.9}, {2.7, 0.6}, {4.1, 5.3}, {5.9, 3.7}, {7.4, 8.2}};

TScene SceneOf(const TCase &ACase, double AX, double AY) {
    return {400, 400, Green, ACase.Scene(AX, AY)};
}

TEST(FeatureCentre, FindsTheCentreOfEveryFeatureKind) {
    // The largest error per case and capture kind, reported after the table.
    std::map<std::string, double> Worst;
    for (const TCase &Case : FoundCases) {
        for (const TResolution &Resolution : Resolutions) {
            for (const auto &[Dx, Dy] : Offsets) {
                const double X = 200 + Dx, Y = 200 + Dy;
                const TCapture Capture =
                    Draw(SceneOf(Case, X, Y), Resolution.PixelsPerInch, Resolution.Edges);
                const double TrueColumn = ColumnOf(X, Resolution.PixelsPerInch);
                const double TrueRow = ColumnOf(Y, Resolution.PixelsPerInch);
                const int ClickColumn = static_cast<int>(
                    std::lround(ColumnOf(X + Case.ClickX, Resolution.PixelsPerInch)));
                const int ClickRow = static_cast<int>(
                    std::lround(ColumnOf(Y + Case.ClickY, Resolution.PixelsPerInch)));
                SCOPED_TRACE(
                    std::string(Case.Name) + " at " + std::to_string(Resolution.PixelsPerInch) +
                    (Resolution.Edges == ekHard ? " px/in, hard" : " px/in, anti-aliased") +
                    ", pad at " + std::to_string(X) + ", " + std::to_string(Y));
                const auto Centre = Snap(Capture, ClickColumn, ClickRow);
                if (!Centre) {
                    EXPECT_FALSE(Resolution.MustFind &&
                                 Resolution.PixelsPerInch >= Case.MustFindFrom)
                        << "no feature found";
                    continue;
                }
                const double ColumnError = Centre->Column / 1000.0 - TrueColumn;
                const double RowError = Centre->Row / 1000.0 - TrueRow;
                EXPECT_LE(std::abs(ColumnError), Resolution.Tolerance);
                EXPECT_LE(std::abs(RowError), Resolution.Tolerance);
                // The stated uncertainty covers the error found.
                EXPECT_LE(std::abs(ColumnError),
                          std::max(0.05, 3 * Centre->ColumnUncertainty / 1000.0));
                EXPECT_EQ(Centre->AntiAliased, Resolution.Edges == ekAntiAliased);
                EXPECT_TRUE(Centre->Bounds.Left < TrueColumn &&
                            TrueColumn < Centre->Bounds.Left + Centre->Bounds.Width - 1);
                double &Entry =
                    Worst[std::string(Resolution.Edges == ekHard ? "hard, " : "anti-aliased, ") +
                          Case.Name];
                Entry = std::max(Entry, std::abs(ColumnError));
            }
        }
    }
    for (const auto &[Name, Error] : Worst)
        std::printf("largest column error, %-40s %.3f px\n", Name.c_str(), Error);
}

// Clicks that find no feature: the caller marks the clicked column as it is.
struct TNoFeatureCase {
    const char *Name;
    std::vector<TShape> Shapes;
    double ClickX, ClickY; // mils
    int Bound = 250;
};

std::vector<TShape> Joined(std::vector<std::vector<TShape>> AParts) {
    std::vector<TShape> Shapes;
    for (const auto &Part : AParts)
        Shapes.insert(Shapes.end(), Part.begin(), Part.end());
    return Shapes;
}

const TNoFeatureCase NoFeatureCases[] = {
    {"open board", RoundPad(100, 100), 300, 300},
    {"a copper pour", {{skBox, 250, 250, 1000, 1000, 0, 0, Copper}}, 200, 200},
    {"a pour wider than the bound", {{skBox, 200, 200, 150, 150, 0, 0, Copper}}, 200, 200, 20},
    {"a pad over the bound", RoundPad(200, 200), 200, 200, 8},
    {"a long track", {{skStroke, 0, 200, 20, 20, 400, 210, Copper}}, 200, 205},
    {"a short track between two pads",
     Joined({{{skStroke, 100, 200, 20, 20, 300, 200, Copper}},
             RoundPad(100, 200),
             RoundPad(300, 200)}),
     200, 200},
    {"a track right beside its pad", TrackLeft(250, 200), 205, 200},
    {"a pad cut by the picture's left edge", RoundPad(10, 200), 10, 200},
    {"a pad cut by the picture's bottom edge", SquarePad(200, 390), 200, 385},
    // Text and silkscreen lines under three pixels wide hold no pixel of their pure colour.
    {"a text stroke", Text("TL", 150, 150, 80, 12, Silk), 177, 200},
    {"a closed letter", Text("O", 150, 150, 80, 12, Silk), 150, 190},
    {"a closed digit", Text("8", 150, 150, 80, 12, Silk), 150, 170},
    {"a thin silkscreen outline",
     {{skBox, 200, 200, 200, 120, 0, 0, Silk}, {skBox, 200, 200, 188, 108, 0, 0, Green}},
     200,
     143},
    // A wide line closed around a large area is an outline, not a ring.
    {"a wide silkscreen outline",
     {{skBox, 200, 200, 360, 300, 0, 0, Silk}, {skBox, 200, 200, 320, 260, 0, 0, Green}},
     200,
     60},
};

TEST(FeatureCentre, FindsNothingWhereThereIsNoFeature) {
    for (const TNoFeatureCase &Case : NoFeatureCases) {
        for (const TEdgeKind Edges : {ekAntiAliased, ekHard}) {
            SCOPED_TRACE(std::string(Case.Name) + (Edges == ekHard ? ", hard" : ", anti-aliased"));
            const double Resolution = 163.7;
            const TCapture Capture = Draw({400, 400, Green, Case.Shapes}, Resolution, Edges);
            const int Column = static_cast<int>(std::lround(ColumnOf(Case.ClickX, Resolution)));
            const int Row = static_cast<int>(std::lround(ColumnOf(Case.ClickY, Resolution)));
            EXPECT_FALSE(Snap(Capture, Column, Row, Case.Bound));
        }
    }
}

// Silkscreen drawn thick enough is a feature of its own colour: a filled dot (a pin-1 mark)
// and a bold closed letter are found at their centres as a pad would be.
TEST(FeatureCentre, ThickSilkscreenShapesAreFeaturesOfTheirOwnColour) {
    const double Resolution = 163.7;
    const TCapture Capture = Draw({400, 400, Green,
                                   Joined({RoundPad(100, 100),
                                           {{skDisc, 180, 100, 30, 30, 0, 0, Silk}},
                                           Text("O", 150, 200, 120, 24, Silk)})},
                                  Resolution, ekAntiAliased);
    auto At = [&](double AMils) {
        return static_cast<int>(std::lround(ColumnOf(AMils, Resolution)));
    };
    const auto Dot = Snap(Capture, At(180), At(100));
    ASSERT_TRUE(Dot);
    EXPECT_NEAR(Dot->Column / 1000.0, ColumnOf(180, Resolution), 0.04);
    // The letter's outline runs from 150 - 12 to 150 + 80 + 12 mils.
    const auto Letter = Snap(Capture, At(150), At(260));
    ASSERT_TRUE(Letter);
    EXPECT_NEAR(Letter->Column / 1000.0, ColumnOf(190, Resolution), 0.04);
}

} // namespace

// The calibration board of the window's tests: every pad found where it was drawn, so the
// distance between two marks one and two inches apart comes out true.
TEST(FeatureCentre, CalibrationBoardPadsLieWhereTheyWereDrawn) {
    const std::vector<TKnownPad> Pads = CalibrationPads();
    for (const double Resolution : {163.7, 120.5, 287.9}) {
        for (const TEdgeKind Edges : {ekAntiAliased, ekHard}) {
            SCOPED_TRACE(std::to_string(Resolution) +
                         (Edges == ekHard ? ", hard" : ", anti-aliased"));
            const TCapture Capture = Draw(CalibrationBoard(), Resolution, Edges);
            EXPECT_EQ(Capture.Width, static_cast<int>(std::lround(2.4 * Resolution)));
            std::vector<double> Found;
            for (const TKnownPad &Pad : Pads) {
                // 1.5 pixels right of and above the centre, as a hurried click would be.
                const int Column = static_cast<int>(std::lround(ColumnOf(Pad.X, Resolution) + 1.5));
                const int Row = static_cast<int>(std::lround(ColumnOf(Pad.Y, Resolution) - 1.5));
                const auto Centre = Snap(Capture, Column, Row);
                ASSERT_TRUE(Centre) << Pad.X << ", " << Pad.Y;
                EXPECT_NEAR(Centre->Column / 1000.0, ColumnOf(Pad.X, Resolution),
                            Edges == ekHard ? 0.5 : 0.04)
                    << Pad.X << ", " << Pad.Y;
                Found.push_back(Centre->Column / 1000.0);
            }
            // Rows of three pads one inch apart: the distances read as resolutions.
            for (int First : {0, 3}) {
                const double OneInch = Found[First + 1] - Found[First];
                const double TwoInches = Found[First + 2] - Found[First];
                std::printf("%s %.1f px/in, row %d: 1 in reads %.3f px/in (%+.3f %%), 2 in %.3f "
                            "px/in (%+.3f %%)\n",
                            Edges == ekHard ? "hard        " : "anti-aliased", Resolution,
                            First / 3, OneInch, (OneInch / Resolution - 1) * 100, TwoInches / 2,
                            (TwoInches / 2 / Resolution - 1) * 100);
            }
        }
    }
}

// A click in a drilled pad's hole takes the whole pad (longer edges, the same centre); a hole
// in open board stays a hole.
TEST(FeatureCentre, ClickInAHoleTakesThePadAroundIt) {
    const double Resolution = 163.7;
    auto At = [&](double AMils) {
        return static_cast<int>(std::lround(ColumnOf(AMils, Resolution)));
    };
    for (const TEdgeKind Edges : {ekAntiAliased, ekHard}) {
        const TCapture Capture =
            Draw({400, 400, Green, Joined({DrilledPadBlackHole(100, 200), Hole(300, 200)})},
                 Resolution, Edges);
        const auto Pad = Snap(Capture, At(100), At(200));
        ASSERT_TRUE(Pad);
        EXPECT_GE(Pad->Bounds.Width, static_cast<int>(70 * Resolution / 1000));
        EXPECT_NEAR(Pad->Column / 1000.0, ColumnOf(100, Resolution), 0.5);
        const auto Alone = Snap(Capture, At(300), At(200));
        ASSERT_TRUE(Alone);
        EXPECT_LE(Alone->Bounds.Width, static_cast<int>(std::ceil(45 * Resolution / 1000)));
    }
}

namespace {

// The layouts every board has, where a click on a pad must give that pad's centre or nothing:
// a scene of the family around a pad of ADiameter mils at (AX, AY) mils, drawn at 100 pixels
// per inch (so ten mils a pixel).
constexpr double FamilyResolution = 100;
constexpr std::uint32_t Panel = 0xd0d0d0;

struct TFamily {
    const char *Name;
    std::vector<TShape> (*Scene)(double AX, double AY, double ADiameter);
    // Where clicks go, in pad diameters from its centre: on the pad, or (a relief's gap) beside.
    std::vector<std::pair<double, double>> Clicks{{0, 0}, {-0.3, 0}, {0.3, 0.1}, {0, -0.3}};
    bool MustFindSome = false; // an isolated pad: some of its clicks must snap
    // How many stated standard deviations the error may reach: a neighbour a pixel away
    // shares an edge pixel with the pad, which the edge model does not know (up to 3.5 under
    // gamma-correct blending).
    double Sigmas = 3;
};

std::vector<TShape> Alone(double AX, double AY, double ADiameter) {
    return Pad({skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper}, 0, 0);
}
std::vector<TShape> SmallDrilled(double AX, double AY, double ADiameter) {
    // Rings two pixels wide (20 mils) around a hole, as small as holes come.
    return Pad({skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper}, std::max(10.0, ADiameter - 40),
               Green);
}
std::vector<TShape> TrackToVia(double AX, double AY, double ADiameter) {
    const double ViaX = AX + 1.2 * ADiameter;
    return Joined({{{skStroke, AX, AY, 0.3 * ADiameter, 0.3 * ADiameter, ViaX, AY, Copper}},
                   Pad({skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper}, 0, 0),
                   Pad({skDisc, ViaX, AY, 0.55 * ADiameter, 0.55 * ADiameter, 0, 0, Copper},
                       0.25 * ADiameter, Green)});
}
std::vector<TShape> WideStub(double AX, double AY, double ADiameter) {
    return {{skBox, AX + 0.55 * ADiameter, AY, 0.5 * ADiameter, 0.6 * ADiameter, 0, 0, Copper},
            {skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper}};
}
std::vector<TShape> TiedPins(double AX, double AY, double ADiameter) {
    return Joined(
        {{{skStroke, AX, AY, 0.5 * ADiameter, 0.5 * ADiameter, AX + 1.5 * ADiameter, AY, Copper}},
         Pad({skBox, AX, AY, ADiameter, ADiameter, 0, 0, Copper}, 0, 0),
         Pad({skBox, AX + 1.5 * ADiameter, AY, ADiameter, ADiameter, 0, 0, Copper}, 0, 0)});
}
template <int Gap> std::vector<TShape> Neighbour(double AX, double AY, double ADiameter) {
    // A shade over the gap: a hard edge on a pixel's very centre counts as inside, so a gap of
    // exactly one pixel may vanish, and the two pads are one oblong in the capture.
    const double Pitch = ADiameter + (Gap + 0.05) * 1000 / FamilyResolution;
    return {{skBox, AX, AY, ADiameter, ADiameter, 0, 0, Copper},
            {skBox, AX + Pitch, AY, ADiameter, ADiameter, 0, 0, Copper}};
}
std::vector<TShape> UnderPanel(double AX, double AY, double ADiameter) {
    // The editor's panel covers the picture from a quarter of the pad right of its centre.
    return {{skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper},
            {skBox, AX + 0.25 * ADiameter + 2000, AY, 4000, 4000, 0, 0, Panel}};
}
std::vector<TShape> TextOverPad(double AX, double AY, double ADiameter) {
    const double Height = 0.5 * ADiameter;
    return Joined({Pad({skBox, AX, AY, ADiameter, ADiameter, 0, 0, Copper}, 0, 0),
                   Text("18", AX - 0.35 * ADiameter, AY - Height / 2, Height,
                        std::max(12.0, 0.08 * ADiameter), White)});
}
std::vector<TShape> SilkLineNearEdge(double AX, double AY, double ADiameter) {
    const double X = AX + 0.45 * ADiameter;
    return {{skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper},
            {skStroke, X, AY - 2 * ADiameter, 12, 12, X, AY + 2 * ADiameter, Silk}};
}
std::vector<TShape> ThermalRelief(double AX, double AY, double ADiameter) {
    // A pad in a pour: a clearance ring cut by four spokes.
    std::vector<TShape> Shapes{{skBox, AX, AY, 6 * ADiameter, 6 * ADiameter, 0, 0, Copper},
                               {skDisc, AX, AY, 1.8 * ADiameter, 1.8 * ADiameter, 0, 0, Green}};
    const double Reach = 0.95 * ADiameter, Spoke = 0.3 * ADiameter;
    Shapes.push_back({skStroke, AX - Reach, AY, Spoke, Spoke, AX + Reach, AY, Copper});
    Shapes.push_back({skStroke, AX, AY - Reach, Spoke, Spoke, AX, AY + Reach, Copper});
    Shapes.push_back({skDisc, AX, AY, ADiameter, ADiameter, 0, 0, Copper});
    return Shapes;
}

const TFamily Families[] = {
    {"alone", Alone, {{0, 0}, {-0.3, 0}, {0.3, 0.1}, {0, -0.3}}, true},
    {"small drilled", SmallDrilled, {{0, 0}, {-0.35, 0}, {0.35, 0.1}}, true},
    {"track to a via", TrackToVia},
    {"short wide stub", WideStub},
    {"tied pins", TiedPins},
    {"neighbour 1 px away", Neighbour<1>, {{0, 0}, {-0.3, 0}, {0.3, 0.1}, {0, -0.3}}, false, 4},
    {"neighbour 2 px away", Neighbour<2>},
    {"under a panel", UnderPanel, {{0, 0}, {-0.3, 0}, {0, -0.3}}},
    {"text over the pad", TextOverPad, {{-0.4, -0.4}, {0.4, 0.4}, {0.42, -0.42}}},
    // A line a pixel from the edge shares its edge pixels too (up to 3.1 with 2x box filtering).
    {"silk line near the edge",
     SilkLineNearEdge,
     {{0, 0}, {-0.3, 0}, {0.3, 0.1}, {0, -0.3}},
     false,
     3.5},
    {"thermal relief, clicked in the gap", ThermalRelief, {{0.7, 0.3}, {-0.3, -0.7}}},
};

} // namespace

// Over every way of drawing edges, pads 5 to 40 pixels at sub-pixel places: a click gives the
// pad's centre within three stated standard deviations (or 0.05 pixel), or nothing. Prints how
// often each family snaps.
TEST(FeatureCentre, EveryFamilySnapsRightOrRefuses) {
    std::map<std::string, std::pair<int, int>> Tally; // snapped, refused
    for (const TFamily &Family : Families) {
        for (const TEdgeKind Edges : AllEdgeKinds) {
            for (const double Diameter : {5.0, 7.0, 12.0, 20.0, 31.0, 40.0}) {
                for (const double Phase : {0.0, 0.37, 0.71}) {
                    const double X = 300 + Phase * 10, Y = 300 + Phase * 7;
                    const double Mils = Diameter * 1000 / FamilyResolution;
                    const TCapture Capture =
                        Draw({800, 700, Green, Family.Scene(X, Y, Mils)}, FamilyResolution, Edges);
                    const double TrueColumn = ColumnOf(X, FamilyResolution);
                    const double TrueRow = ColumnOf(Y, FamilyResolution);
                    for (const auto &[Dx, Dy] : Family.Clicks) {
                        const int Column =
                            static_cast<int>(std::lround(TrueColumn + Dx * Diameter));
                        const int Row = static_cast<int>(std::lround(TrueRow + Dy * Diameter));
                        SCOPED_TRACE(std::string(Family.Name) + ", " + EdgeKindName(Edges) + ", " +
                                     std::to_string(Diameter) + " px, phase " +
                                     std::to_string(Phase) + ", click " + std::to_string(Dx) +
                                     ", " + std::to_string(Dy));
                        const auto Centre = Snap(Capture, Column, Row);
                        auto &[Snapped, Refused] = Tally[Family.Name];
                        if (!Centre) {
                            ++Refused;
                            continue;
                        }
                        ++Snapped;
                        const double ColumnError = std::abs(Centre->Column / 1000.0 - TrueColumn);
                        const double RowError = std::abs(Centre->Row / 1000.0 - TrueRow);
                        EXPECT_LE(
                            ColumnError,
                            std::max(0.05, Family.Sigmas * Centre->ColumnUncertainty / 1000.0));
                        EXPECT_LE(RowError,
                                  std::max(0.05, Family.Sigmas * Centre->RowUncertainty / 1000.0));
                        // A quarter pixel at most. Hard edges place a pad only within the span
                        // of centres its pixels allow (a whole pixel for a square pad, whose
                        // lines all agree), and the stated uncertainty, uniform over that span,
                        // says so: never further off than sqrt(3) of it.
                        auto Worst = [&](std::int64_t AUncertainty) {
                            return Edges == ekHard
                                       ? std::max(0.25, std::sqrt(3.0) * AUncertainty / 1000.0)
                                       : 0.25;
                        };
                        EXPECT_LE(ColumnError, Worst(Centre->ColumnUncertainty));
                        EXPECT_LE(RowError, Worst(Centre->RowUncertainty));
                    }
                }
            }
        }
        if (Family.MustFindSome) {
            EXPECT_GT(Tally[Family.Name].first, Tally[Family.Name].second) << Family.Name;
        }
    }
    for (const auto &[Name, Counts] : Tally)
        std::printf("%-36s snapped %4d, refused %4d\n", Name.c_str(), Counts.first, Counts.second);
}

// Hard edges: each line's pixels place its midpoint within half a pixel, and a round pad's
// lines round differently, so their spans meet on half a pixel or less; a square pad's lines
// all agree, and its centre is known to a whole pixel, which its stated uncertainty says.
TEST(FeatureCentre, HardEdgesPlaceARoundPadToAQuarterPixel) {
    int Found = 0, Refused = 0;
    for (const bool Round : {true, false}) {
        for (const double Diameter : {6.0, 9.0, 14.0, 23.0, 37.0}) {
            for (const double PhaseX : {0.0, 0.21, 0.44, 0.63, 0.87}) {
                for (const double PhaseY : {0.0, 0.33, 0.71}) {
                    const double X = 300 + PhaseX * 10, Y = 300 + PhaseY * 10;
                    const double Mils = Diameter * 1000 / FamilyResolution;
                    const TCapture Capture =
                        Draw({600,
                              600,
                              Green,
                              {{Round ? skDisc : skBox, X, Y, Mils, Mils, 0, 0, Copper}}},
                             FamilyResolution, ekHard);
                    const double TrueColumn = ColumnOf(X, FamilyResolution);
                    const double TrueRow = ColumnOf(Y, FamilyResolution);
                    SCOPED_TRACE(std::string(Round ? "round " : "square ") +
                                 std::to_string(Diameter) + " px at " + std::to_string(TrueColumn) +
                                 ", " + std::to_string(TrueRow));
                    const auto Centre = Snap(Capture, static_cast<int>(std::lround(TrueColumn)),
                                             static_cast<int>(std::lround(TrueRow)));
                    if (!Centre) {
                        ++Refused;
                        continue;
                    }
                    ++Found;
                    const double Errors[] = {std::abs(Centre->Column / 1000.0 - TrueColumn),
                                             std::abs(Centre->Row / 1000.0 - TrueRow)};
                    const std::int64_t Stated[] = {Centre->ColumnUncertainty,
                                                   Centre->RowUncertainty};
                    for (int Axis = 0; Axis < 2; ++Axis) {
                        EXPECT_LE(Errors[Axis], Round ? 0.25 : 0.5);
                        // Spread evenly over the span: never further off than sqrt(3) of it.
                        EXPECT_LE(Errors[Axis], std::sqrt(3.0) * Stated[Axis] / 1000.0 + 0.001);
                        if (!Round) {
                            EXPECT_EQ(Stated[Axis], 289);
                        }
                    }
                }
            }
        }
    }
    // A pad this isolated is refused only where a few hard pixels look like more than a pad.
    EXPECT_GT(Found, 9 * Refused) << Refused << " refused";
}

// The stated uncertainty is honest for every common way of drawing edges: over 200 pad pairs
// at random sub-pixel places (a fixed seed), at most one calibration in ten lies outside its
// shown two standard deviations, and the stated spread is at most three times the observed
// one. The table of bench/snap_coverage, rerun here.
TEST(FeatureCentre, StatedUncertaintyCoversTheErrorForEveryRenderer) {
    for (const TEdgeKind Edges : AllEdgeKinds) {
        const TCoverage Coverage = MeasureCoverage(Edges, 200, 29);
        SCOPED_TRACE(CoverageRow(EdgeKindName(Edges), Coverage));
        EXPECT_LE(Coverage.Refused, Coverage.Pairs / 10);
        EXPECT_LE(Coverage.OutsideFraction(), 0.10);
        EXPECT_LE(Coverage.StatedToObserved(), 3.0);
        EXPECT_GT(Coverage.StatedToObserved(), 0.0);
    }
}
