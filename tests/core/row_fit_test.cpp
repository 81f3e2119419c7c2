// SPDX-License-Identifier: MIT
#include "core/row_fit.h"
#include "tools/row_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

using namespace rowcapture;

namespace {

// Adapts a drawn capture to the pixel source that FitRow reads, so the fitter sees exactly the
// picture DrawRow produced. At reads the pixels row by row: in a capture 200 wide, pixel (3, 2) is
// element 2 * 200 + 3 = 403.
class TCapturePixels : public TPixelSource {
public:
    explicit TCapturePixels(const padcapture::TCapture &ACapture) : FCapture(ACapture) {}
    int Width() const override { return FCapture.Width; }
    int Height() const override { return FCapture.Height; }
    std::uint32_t At(int AX, int AY) const override {
        // The row index is widened to std::size_t before the multiplication, so the offset is
        // computed in that type rather than in int.
        return FCapture.Pixels[std::size_t(AY) * FCapture.Width + AX];
    }

private:
    // Only a reference is held, so the capture must outlive the adapter. Each call below builds
    // the adapter as a temporary inside the FitRow call, which keeps the capture it refers to
    // alive for that whole call.
    const padcapture::TCapture &FCapture;
};

// One row to draw, and how closely its fitted length must match the length that was drawn.
struct TRowCase {
    const char *Name;
    padcapture::TEdgeKind Edges;
    double PadPixels;   // the pad's diameter across, in pixels
    double PitchPixels; // across
    // Counts every position in the row, missing ones included. The row spans Pads - 1 pitches from
    // its first centre to its last.
    int Pads;
    // Passed unchanged to the scan as the picture's turn.
    double Degrees;
    // Becomes DownPixelsPerInch = 96.4 * DownStretch. With 1.03 that is about 99.29, so pixels are
    // taller than they are wide.
    double DownStretch; // the down resolution over the across one
    bool Down;          // a column down the board instead of a row across
    // Indexes run from 0 to Pads - 1. A missing index draws nothing. A via index draws a pad of
    // 0.4 of the diameter with a hole of 0.2 of it. Both kinds count towards LeftOut.
    std::vector<int> Missing, Vias;
    double HolePart; // the hole's share of the pad's diameter
    // The largest error of the fitted length allowed, as a fraction of it.
    double Tolerance;
};

// Lets gtest print a case by its name in failure messages, instead of dumping its bytes.
void PrintTo(const TRowCase &ACase, std::ostream *AOut) {
    *AOut << ACase.Name;
}

// The row drawn at 96.4 px/in with its first pad at a fractional pixel, and the two end pads
// marked up to AClickError pixels off their centres.
struct TDrawnRow {
    // The rendered picture that FitRow is given.
    padcapture::TCapture Capture;
    // Resolution, turn, edge kind, origin and picture size used both to draw the pads and to
    // convert board mils to pixels.
    TScan Scan;
    // The Centre points are the true pixel positions of the first and last pads. The Mark points
    // are the rounded clicks handed to FitRow.
    TPicturePoint FirstCentre, LastCentre, FirstMark, LastMark;
    // Pads - 1, the pitch count FitRow is expected to report.
    int Pitches;
};

// Lays the pads out in mils along one axis, sizes the picture around them, draws them and converts
// the two end positions back to pixels for the checks.
TDrawnRow DrawRow(const TRowCase &ACase, double AClickError) {
    TDrawnRow Row;
    Row.Scan.AcrossPixelsPerInch = 96.4;
    Row.Scan.DownPixelsPerInch = 96.4 * ACase.DownStretch;
    Row.Scan.Degrees = ACase.Degrees;
    Row.Scan.Edges = ACase.Edges;
    // At 96.4 px/in one pixel is about 10.37 mils. A pitch of 9.64 px is therefore exactly 100
    // mils, and 14.46 px is exactly 150 mils.
    const double MilsPerPixel = 1000 / Row.Scan.AcrossPixelsPerInch;
    const double Pitch = ACase.PitchPixels * MilsPerPixel;
    const double Diameter = ACase.PadPixels * MilsPerPixel;
    std::vector<TRoundPad> Pads;
    for (int Index = 0; Index < ACase.Pads; ++Index) {
        // A missing pad is skipped but its index still advances, so the pads after it keep their
        // positions and the gap is exactly one pitch wide.
        if (std::find(ACase.Missing.begin(), ACase.Missing.end(), Index) != ACase.Missing.end())
            continue;
        const bool Via = std::find(ACase.Vias.begin(), ACase.Vias.end(), Index) != ACase.Vias.end();
        // Pads lie along x for a row and along y for a column, with the first pad at the board
        // origin.
        const double Along = Index * Pitch;
        // The first two values are the position. The third and fourth are the outer and hole
        // diameters, as the HolePart field describes.
        Pads.push_back({ACase.Down ? 0 : Along, ACase.Down ? Along : 0,
                        Via ? Diameter * 0.4 : Diameter,
                        Via ? Diameter * 0.2 : Diameter * ACase.HolePart});
    }
    // The picture's length along the row, one pitch longer than the row and grown by DownStretch
    // when that exceeds 1. For example, 21 pads at 9.64 px give 22 * 9.64 = 212.08 px.
    const double Extent = (ACase.Pads + 1) * ACase.PitchPixels * std::max(1.0, ACase.DownStretch);
    // The fractional origin keeps pad centres off whole pixels, so the fit must interpolate rather
    // than land on exact centres.
    Row.Scan.OriginColumn = 40.37;
    // An across row starts 6% of the extent lower, about 12.7 px for 212.08. The picture's height
    // allows 12% of the extent around the row, room for a turned row to drift across it; tan 3° is
    // about 0.052.
    Row.Scan.OriginRow = 40.61 + (ACase.Down ? 0 : Extent * 0.06);
    // The length along the row plus an 80 px margin, truncated to whole pixels. The other side
    // gets a tenth or about an eighth of the extent, plus the same margin.
    Row.Scan.Width = int(ACase.Down ? Extent * 0.1 + 80 : Extent + 80);
    Row.Scan.Height = int(ACase.Down ? Extent + 80 : Extent * 0.12 + 80);
    if (ACase.Down)
        Row.Scan.OriginColumn += Extent * 0.06;
    Row.Capture = DrawPads(Pads, Row.Scan);
    // The gaps between the first and last positions, for example 20 for 21 pads. The last position
    // counts even when its index is missing.
    Row.Pitches = ACase.Pads - 1;
    // The first pad sits at board (0, 0), so its pixel is wherever the scan's origin and turn
    // place that point.
    const TPixelPosition First = PixelOf(0, 0, Row.Scan);
    const double End = Row.Pitches * Pitch;
    const TPixelPosition Last = PixelOf(ACase.Down ? 0 : End, ACase.Down ? End : 0, Row.Scan);
    Row.FirstCentre = {First.Column, First.Row};
    Row.LastCentre = {Last.Column, Last.Row};
    // Clicks land on whole pixels, off the centres in both directions.
    Row.FirstMark = {std::round(First.Column + AClickError), std::round(First.Row - AClickError)};
    Row.LastMark = {std::round(Last.Column - AClickError), std::round(Last.Row + AClickError)};
    return Row;
}

// Straight-line distance in pixels between two picture points.
double Distance(const TPicturePoint &A, const TPicturePoint &B) {
    return std::hypot(A.Column - B.Column, A.Row - B.Row);
}

class RowFitTable : public testing::TestWithParam<TRowCase> {};

// Each case is fitted from marks placed twice: once rounded from the exact centres and once 1.4 px
// off. The fit must come out the same whichever spot inside the end pads was clicked.
TEST_P(RowFitTable, FindsTheLengthAndAngleWithinTheStatedUncertainty) {
    const TRowCase &Case = GetParam();
    for (const double ClickError : {0.0, 1.4}) {
        SCOPED_TRACE(ClickError);
        const TDrawnRow Row = DrawRow(Case, ClickError);
        const auto Fit = FitRow(TCapturePixels(Row.Capture), Row.FirstMark, Row.LastMark);
        // Uses ASSERT rather than EXPECT so that an empty result stops here, before Fit is
        // dereferenced.
        ASSERT_TRUE(Fit);
        EXPECT_EQ(Fit->Pitches, Row.Pitches);
        // Vias are drawn but must not be fitted. Together with the missing positions they make up
        // LeftOut.
        EXPECT_EQ(Fit->LeftOut, int(Case.Missing.size() + Case.Vias.size()));
        // Every position between the two ends is either fitted or left out, with none counted
        // twice.
        EXPECT_EQ(Fit->Fitted + Fit->LeftOut, Row.Pitches + 1);
        const double TrueLength = Distance(Row.FirstCentre, Row.LastCentre);
        const double Error = Fit->Length - TrueLength;
        // The relative error is checked against the case's tolerance. For a 20-pitch row of 9.64
        // px, a tolerance of 0.002 allows about 0.39 px.
        EXPECT_LE(std::abs(Error) / TrueLength, Case.Tolerance) << Fit->Length << " " << TrueLength;
        // Two standard deviations, as the window shows it, cover the error.
        EXPECT_LE(std::abs(Error), 2 * Fit->LengthUncertainty)
            << Error << " against " << Fit->LengthUncertainty;
        // The fitted ends must sit within 0.3 px of the true centres, even when the marks were
        // about 2 px away.
        EXPECT_LE(Distance(Fit->First, Row.FirstCentre), 0.3);
        EXPECT_LE(Distance(Fit->Last, Row.LastCentre), 0.3);
        const double Dx = Row.LastCentre.Column - Row.FirstCentre.Column;
        const double Dy = Row.LastCentre.Row - Row.FirstCentre.Row;
        // For a column the angle is measured from straight down. A column going down and to the
        // left reads positive, the same sign convention that Degrees(true) is checked against at
        // the end of this file.
        const double TrueDegrees =
            (Case.Down ? std::atan2(-Dx, Dy) : std::atan2(Dy, Dx)) * 180 / std::numbers::pi;
        // The reported skew must match the true angle to within 0.05°.
        EXPECT_NEAR(Fit->Degrees(Case.Down), TrueDegrees, 0.05);
    }
}

using padcapture::ekAntiAliased;
using padcapture::ekHard;

// The name generator turns each case's Name into the test's name, so every Name must be unique and
// must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowFitTable,
    testing::Values(
        TRowCase{"HardDrilledSixPixelPads", ekHard, 6, 9.64, 21, 0, 1, false, {}, {}, 0.4, 0.002},
        TRowCase{
            "AntiAliasedDrilled", ekAntiAliased, 6, 9.64, 21, 0, 1, false, {}, {}, 0.4, 0.0005},
        TRowCase{
            "AntiAliasedFortyPads", ekAntiAliased, 12, 19.28, 40, 0, 1, false, {}, {}, 0.4, 0.0002},
        TRowCase{"HardFivePixelPads", ekHard, 5, 9.64, 12, 0, 1, false, {}, {}, 0, 0.004},
        TRowCase{"HardFortyPixelPads", ekHard, 40, 48.2, 8, 0, 1, false, {}, {}, 0.3, 0.002},
        TRowCase{"AntiAliasedFortyPixelPads",
                 ekAntiAliased,
                 40,
                 48.2,
                 8,
                 0,
                 1,
                 false,
                 {},
                 {},
                 0.3,
                 0.0005},
        TRowCase{"ThreePads", ekAntiAliased, 8, 14.46, 3, 0, 1, false, {}, {}, 0.3, 0.002},
        TRowCase{"SixtyPads", ekHard, 6, 9.64, 60, 0, 1, false, {}, {}, 0.4, 0.001},
        TRowCase{"MissingPad", ekAntiAliased, 8, 14.46, 15, 0, 1, false, {6}, {}, 0.3, 0.0005},
        TRowCase{"ViaInTheRow", ekHard, 8, 14.46, 15, 0, 1, false, {}, {9}, 0.3, 0.002},
        TRowCase{
            "TurnedSevenTenths", ekAntiAliased, 8, 14.46, 21, 0.7, 1, false, {}, {}, 0.3, 0.0005},
        TRowCase{"TurnedThreeDegreesHard", ekHard, 8, 14.46, 21, 3, 1, false, {}, {}, 0.3, 0.002},
        TRowCase{"TurnedBackThreeDegrees",
                 ekAntiAliased,
                 8,
                 14.46,
                 21,
                 -3,
                 1,
                 false,
                 {},
                 {},
                 0.3,
                 0.0005},
        TRowCase{"DownTallPixels", ekAntiAliased, 8, 14.46, 21, 0, 1.01, true, {}, {}, 0.3, 0.0005},
        TRowCase{"DownTurnedHard", ekHard, 8, 14.46, 21, 0.7, 1.03, true, {}, {}, 0.3, 0.002},
        TRowCase{"AcrossWideScanTurned",
                 ekAntiAliased,
                 8,
                 14.46,
                 21,
                 0.7,
                 0.97,
                 false,
                 {},
                 {},
                 0.3,
                 0.0005}),
    [](const testing::TestParamInfo<TRowCase> &AInfo) { return std::string(AInfo.param.Name); });

// Each FitRow call here must return an empty result rather than a guessed row.
TEST(RowFit, NoRowWhereTheMarksDoNotJoinOne) {
    // Two pads alone: a row needs three.
    const TRowCase Two{"", ekAntiAliased, 8, 14.46, 2, 0, 1, false, {}, {}, 0.3, 0};
    // Two pads alone, marked at their centres: one pitch and no pad between the marks.
    const TDrawnRow Pair = DrawRow(Two, 0);
    EXPECT_FALSE(FitRow(TCapturePixels(Pair.Capture), Pair.FirstMark, Pair.LastMark));

    // A good row of 11 pads that the mark variations below are set against.
    const TRowCase Row{"", ekAntiAliased, 8, 14.46, 11, 0, 1, false, {}, {}, 0.3, 0};
    const TDrawnRow Drawn = DrawRow(Row, 0);
    const TCapturePixels Pixels(Drawn.Capture);
    // Marks on open board beside the row, and marks on the same spot.
    EXPECT_FALSE(FitRow(Pixels, {Drawn.FirstMark.Column, Drawn.FirstMark.Row + 30},
                        {Drawn.LastMark.Column, Drawn.LastMark.Row + 30}));
    // Identical marks span no length, so no row can be fitted between them.
    EXPECT_FALSE(FitRow(Pixels, Drawn.FirstMark, Drawn.FirstMark));
    // Open board only, and marks outside the picture.
    const padcapture::TCapture Plain{200, 50, std::vector<std::uint32_t>(200 * 50, 0xff1b5e20)};
    EXPECT_FALSE(FitRow(TCapturePixels(Plain), {10, 25}, {190, 25}));
    // Both marks lie far outside the picture.
    EXPECT_FALSE(FitRow(Pixels, {-500, -500}, {-100, -480}));
    // Half the row missing is no row to trust.
    TRowCase Sparse = Row;
    // Positions 1 to 6 are missing, leaving 5 of the 11 drawn.
    Sparse.Missing = {1, 2, 3, 4, 5, 6};
    const TDrawnRow Holes = DrawRow(Sparse, 0);
    EXPECT_FALSE(FitRow(TCapturePixels(Holes.Capture), Holes.FirstMark, Holes.LastMark));
}

// The marks go on the second pad from each end, so FitRow must count only the pitches between the
// marked pads.
TEST(RowFit, MarksOnTheSecondPadFromEachEndCountTheirOwnPitches) {
    const TRowCase Row{"", ekAntiAliased, 8, 14.46, 11, 0, 1, false, {}, {}, 0.3, 0};
    const TDrawnRow Drawn = DrawRow(Row, 0);
    // The first and last centres are 10 pitches apart here. With no turn that gives 14.46 px per
    // pitch.
    const double Pitch = (Drawn.LastCentre.Column - Drawn.FirstCentre.Column) / 10;
    const auto Fit =
        FitRow(TCapturePixels(Drawn.Capture),
               {std::round(Drawn.FirstCentre.Column + Pitch), std::round(Drawn.FirstCentre.Row)},
               {std::round(Drawn.LastCentre.Column - Pitch), std::round(Drawn.LastCentre.Row)});
    ASSERT_TRUE(Fit);
    // Between the second and the tenth of 11 pads lie 8 pitches.
    EXPECT_EQ(Fit->Pitches, 8);
    // The expected length is 8 * 14.46 = 115.68 px.
    EXPECT_NEAR(Fit->Length, 8 * Pitch, 0.01);
}

// Degrees works only from First and Last, so a hand-built fit is enough to exercise it.
TEST(RowFit, AngleIsSkewWithinAQuarterTurn) {
    TRowFit Fit;
    Fit.First = {10, 10};
    Fit.Last = {110, 10};
    // A level line from (10, 10) to (110, 10) has no skew.
    EXPECT_DOUBLE_EQ(Fit.Degrees(), 0);
    // Marked right to left: the same line.
    std::swap(Fit.First, Fit.Last);
    // Reversing the ends must still give 0°, not 180°, because the skew is folded into a quarter
    // turn either side.
    EXPECT_NEAR(Fit.Degrees(), 0, 1e-12);
    Fit.First = {10, 10};
    Fit.Last = {10, 110};
    // Degrees(true) measures a column from vertical, so a straight-down column reads 0°.
    EXPECT_NEAR(Fit.Degrees(true), 0, 1e-12);
    // Going down to the left: the picture is turned clockwise.
    Fit.Last = {8, 110};
    // Two pixels left over 100 down gives atan2(2, 100), about 1.146°, and it reads positive.
    EXPECT_NEAR(Fit.Degrees(true), std::atan2(2, 100) * 180 / std::numbers::pi, 1e-12);
}

} // namespace
