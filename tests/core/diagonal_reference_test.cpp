// SPDX-License-Identifier: MIT
// A reference the user says runs diagonally on the board: measured along its length, it gives
// the resolution across and says nothing of the capture's turn; it is kept beside the capture.
#include "core/board_scale.h"
#include "core/calibration_view.h"
#include "core/settings_files.h"

#include "tests/core/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The row's ends as a row fit gives them: AFirst to ALast, 20 pitches, every pad fitted.
TRowFit Row(TPicturePoint AFirst, TPicturePoint ALast, bool ADiagonal) {
    TRowFit Fit;
    Fit.First = AFirst;
    Fit.Last = ALast;
    Fit.Pitches = 20;
    Fit.Fitted = 21;
    Fit.LargestResidual = 0.05;
    Fit.LengthUncertainty = 0.04;
    Fit.Diagonal = ADiagonal;
    return Fit;
}

// Marked across from AFirst to ALast against a 2000 mil reference.
TCalibration Calibrated(const TRowFit &AFit) {
    TCalibration Calibration;
    Calibration.ChooseReference(2000);
    Calibration.MarkColumn(1);
    Calibration.MarkColumn(2);
    Calibration.ApplyRowFit(AFit);
    Calibration.UpdateFigures();
    return Calibration;
}

// 1.2 in across and 1.6 in down the board, 2 in long, in a square capture at 96.4 px/in.
constexpr TPicturePoint DiagonalStart{20.5, 30.25};
constexpr TPicturePoint DiagonalEnd{20.5 + 1.2 * 96.4, 30.25 + 1.6 * 96.4};

TEST(DiagonalReference, IsMeasuredAlongItsLengthAndNeverTurnsThePrint) {
    const TCalibration Level = Calibrated(Row(DiagonalStart, DiagonalEnd, false));
    const TCalibration Diagonal = Calibrated(Row(DiagonalStart, DiagonalEnd, true));
    // Taken as level, the row would say the capture is turned by 53 degrees.
    ASSERT_TRUE(Level.ResolutionInForce());
    EXPECT_NEAR(Level.ResolutionInForce()->TurnDegrees, 53.13, 0.01);

    const auto Resolution = Diagonal.ResolutionInForce();
    ASSERT_TRUE(Resolution);
    EXPECT_NEAR(Resolution->PixelsPerInch(), 96.4, 0.0005);
    EXPECT_EQ(Resolution->TurnDegrees, 0);
    EXPECT_FALSE(Diagonal.Skew());
    // The whole figures count the points along the diagonal, not its columns.
    EXPECT_EQ(Diagonal.StatusText,
              "X1 = 20 , X2 = 136 , 2000 mils = 193 points along the diagonal ,  dpi = 96");
    EXPECT_EQ(ExactStatusText(Diagonal),
              "Reference 2000 mil (50.800 mm) , X1 = 20.500 , X2 = 136.180 , diagonal at 53.13°, "
              "measured along its length , resolution 96.40 px/in ± 0.041 % , 21 pads fitted, "
              "largest residual 0.05 px");
}

// Pixels 1 % taller than wide: with the column down measured, the diagonal's part down is read
// at the resolution down, and what is left of the reference gives the resolution across.
TEST(DiagonalReference, WithAResolutionDownGivesTheResolutionAcross) {
    TCalibration Calibration =
        Calibrated(Row({20, 30}, {20 + 1.2 * 96.4, 30 + 1.6 * 96.4 * 1.01}, true));
    // Square pixels assumed, the row's length over-reads across.
    EXPECT_GT(Calibration.ResolutionInForce()->PixelsPerInch(), 96.4 * 1.004);
    TDownCalibration Down{Row({10, 20}, {10, 20 + 2 * 96.4 * 1.01}, false), MilsLength(2000)};
    Down.Row.Pitches = 0;
    Calibration.SetDown(Down);
    Calibration.UpdateFigures();
    const auto Resolution = Calibration.ResolutionInForce();
    ASSERT_TRUE(Resolution);
    EXPECT_NEAR(Resolution->PixelsPerInch(), 96.4, 0.001);
    EXPECT_NEAR(Resolution->DownPixelsPerInch(), 96.4 * 1.01, 0.001);
    EXPECT_EQ(Resolution->TurnDegrees, 0);

    // A resolution down under which the diagonal's part down alone is longer than the
    // reference leaves no resolution, and the strip says why.
    Down.Row.Last.Row = 20 + 2 * 96.4 * 0.7;
    Calibration.SetDown(Down);
    Calibration.UpdateFigures();
    EXPECT_FALSE(Calibration.ResolutionInForce());
    EXPECT_NE(ExactStatusText(Calibration).find("leaves the diagonal no part across"),
              std::string::npos);
}

TEST(DiagonalReference, AColumnDownStillGivesTheTurn) {
    TCalibration Calibration = Calibrated(Row(DiagonalStart, DiagonalEnd, true));
    const double Turn = 0.8 * std::numbers::pi / 180;
    TDownCalibration Down{
        Row({100, 20}, {100 - 192.8 * std::sin(Turn), 20 + 192.8 * std::cos(Turn)}, false),
        MilsLength(2000)};
    Calibration.SetDown(Down);
    Calibration.UpdateFigures();
    ASSERT_TRUE(Calibration.ResolutionInForce());
    EXPECT_NEAR(Calibration.ResolutionInForce()->TurnDegrees, 0.8, 1e-3);
    const auto Scale = BoardScaleOf(Calibration);
    ASSERT_TRUE(Scale);
    EXPECT_NEAR(Scale->TurnDegrees, 0.8, 1e-3);
    ASSERT_TRUE(Scale->Down);
    EXPECT_NEAR(Scale->Down->PixelsPerInch, 96.4, 0.001);
}

// A nudged end is where the user puts it, but the reference still runs along the line: it
// stays a diagonal, measured between the marks as they now stand.
TEST(DiagonalReference, ANudgedEndStaysOnTheDiagonal) {
    TCalibration Calibration = Calibrated(Row(DiagonalStart, DiagonalEnd, true));
    Calibration.NudgeX2(+1);
    Calibration.UpdateFigures();
    ASSERT_TRUE(Calibration.FAcrossFit);
    EXPECT_TRUE(Calibration.FAcrossFit->Diagonal);
    EXPECT_EQ(Calibration.FAcrossFit->Pitches, 0);
    const double Length = std::hypot(DiagonalEnd.Column + 1 - DiagonalStart.Column,
                                     DiagonalEnd.Row - DiagonalStart.Row);
    EXPECT_NEAR(Calibration.ResolutionInForce()->PixelsPerInch(), Length / 2, 0.001);
    EXPECT_EQ(Calibration.ResolutionInForce()->TurnDegrees, 0);
}

TEST(DiagonalReference, IsKeptBesideTheCaptureAndReadBack) {
    const TTemporaryFolder Folder;
    TRowFit Marks = MarksAlone({20.5, 30.25}, {136.18, 184.49}, {0.5, 0.5}, {0.1, 0.1});
    Marks.Diagonal = true;
    const TCalibration Calibration = Calibrated(Marks);
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=20\r\nx2=136\r\nbuttonmils=2000\r\nx1exact=20.500\r\n"
              "x2exact=136.180\r\nreference=2000 mil\r\nrowx1=20.500\r\nrowy1=30.250\r\n"
              "rowx2=136.180\r\nrowy2=184.490\r\nrowpitches=0\r\nrowfitted=0\r\n"
              "rowresidual=0.000\r\nrowuncertainty=0.510\r\nrowangle=53.130\r\n"
              "rowdiagonal=1\r\n");
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    ASSERT_TRUE(Stored.AcrossFit);
    TCalibration Again;
    RestoreCalibration(Again, Stored);
    Again.UpdateFigures();
    EXPECT_EQ(Again.FAcrossFit, Calibration.FAcrossFit);
    EXPECT_EQ(Again.FResolution, Calibration.FResolution);
    EXPECT_EQ(ExactStatusText(Again), ExactStatusText(Calibration));

    // Without its key the same two marks are no row at all, as before: the columns count.
    std::string Level = ReadBytes(Folder.File("board.ini"));
    Level.erase(Level.find("rowdiagonal=1\r\n"));
    WriteBytes(Folder.File("board.ini"), Level);
    EXPECT_FALSE(ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp")).AcrossFit);

    // A level calibration written after it empties the key.
    TCalibration Later = Calibrated(Row(DiagonalStart, DiagonalEnd, false));
    WriteBytes(Folder.File("board.ini"), ReadBytes(Folder.File("board.ini")) + "rowdiagonal=1\r\n");
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Later);
    EXPECT_NE(ReadBytes(Folder.File("board.ini")).find("rowdiagonal=\r\n"), std::string::npos);
    const auto Read = ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    ASSERT_TRUE(Read.AcrossFit);
    EXPECT_FALSE(Read.AcrossFit->Diagonal);
}

} // namespace
