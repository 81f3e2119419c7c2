// SPDX-License-Identifier: MIT
// A distance on the capture read on the board as the print lays it there: each axis at its own
// resolution, the capture turned back; and a reference measured along a diagonal.
#include "core/board_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace {

// Where a line ABoardX, ABoardY inches long on the board lies in a capture of AAcross and ADown
// pixels per inch turned by ATurnDegrees clockwise: the print's own model, run forwards.
TPixelVector CapturedLine(double ABoardX, double ABoardY, double AAcross, double ADown,
                          double ATurnDegrees) {
    const double Radians = ATurnDegrees * std::numbers::pi / 180;
    const double X = ABoardX * AAcross, Y = ABoardY * ADown;
    return {X * std::cos(Radians) - Y * std::sin(Radians),
            X * std::sin(Radians) + Y * std::cos(Radians)};
}

TResolutionEstimate Resolution(double APixelsPerInch, double ARelative) {
    return {APixelsPerInch, ARelative, 0, ARelative};
}

std::int64_t Milli(double APixels) {
    return std::llround(APixels * 1000);
}

struct TScaleCase {
    const char *Name;
    double Across, Down; // pixels per inch; Down 0: not measured
    double Turn;         // degrees
    double BoardX, BoardY;
};

void PrintTo(const TScaleCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class CheckDistanceOnTheBoard : public testing::TestWithParam<TScaleCase> {};

// Two points exactly a known line apart on the board read as that line, across and down the
// board as printed.
TEST_P(CheckDistanceOnTheBoard, ReadsTheBoardsOwnLine) {
    const TScaleCase &Case = GetParam();
    const double Down = Case.Down > 0 ? Case.Down : Case.Across;
    const TBoardScale Scale(
        Resolution(Case.Across, 0.001),
        Case.Down > 0 ? std::optional(Resolution(Case.Down, 0.002)) : std::nullopt, Case.Turn);
    const TPixelVector Line = CapturedLine(Case.BoardX, Case.BoardY, Case.Across, Down, Case.Turn);
    const TPointMark From{Milli(120), Milli(80), 0, 0};
    const TPointMark To{Milli(120 + Line.Across), Milli(80 + Line.Down), 0, 0};
    const auto Check = CheckDistance(Scale, From, To);
    ASSERT_TRUE(Check);
    EXPECT_NEAR(Check->Across.Inches, std::abs(Case.BoardX), 1e-5);
    EXPECT_NEAR(Check->Down.Inches, std::abs(Case.BoardY), 1e-5);
    EXPECT_NEAR(Check->Direct.Inches, std::hypot(Case.BoardX, Case.BoardY), 1e-5);
    // Exact points: only the resolutions are uncertain, each on its own axis; measured apart
    // they err independently, one resolution errs alike on both.
    const double DownRelative = Case.Down > 0 ? 0.002 : 0.001;
    EXPECT_NEAR(Check->Across.UncertaintyInches, std::abs(Case.BoardX) * 0.001, 1e-8);
    EXPECT_NEAR(Check->Down.UncertaintyInches, std::abs(Case.BoardY) * DownRelative, 1e-8);
    const double Direct = std::hypot(Case.BoardX, Case.BoardY);
    EXPECT_NEAR(Check->Direct.UncertaintyInches,
                Case.Down > 0 ? std::hypot(Case.BoardX * Case.BoardX * 0.001,
                                           Case.BoardY * Case.BoardY * 0.002) /
                                    Direct
                              : Direct * 0.001,
                1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDistanceOnTheBoard,
    testing::Values(TScaleCase{"square, level", 100, 0, 0, 3, 4},
                    TScaleCase{"pixels 1 % taller", 100, 101, 0, 3, 4},
                    TScaleCase{"pixels 3 % wider, down alone", 103, 100, 0, 0, 2},
                    TScaleCase{"turned 1 degree", 96.4, 0, 1, 2, 0},
                    TScaleCase{"turned back the other way", 96.4, 0, -2.5, 1.5, -0.75},
                    TScaleCase{"turned, pixels 1 % taller", 96.4, 97.364, 0.7, 2, 1}));

TEST(CheckDistanceOnTheBoard, ThePointsUncertaintyFollowsTheTurn) {
    // Columns known to 0.3 pixel, rows exactly: turned a quarter round, the columns' uncertainty
    // falls down the board, none across.
    const TBoardScale Scale(Resolution(100, 0), std::nullopt, 90);
    const auto Check = CheckDistance(Scale, {0, 0, 300, 0}, {0, Milli(100), 300, 0});
    ASSERT_TRUE(Check);
    EXPECT_NEAR(Check->Across.Inches, 1, 1e-9);
    EXPECT_NEAR(Check->Across.UncertaintyInches, 0, 1e-9);
    EXPECT_NEAR(Check->Down.UncertaintyInches, std::hypot(0.3, 0.3) / 100, 1e-9);
}

TEST(CheckDistanceOnTheBoard, NothingWithoutAUsableResolutionDown) {
    const TBoardScale Scale(Resolution(100, 0.001), Resolution(0, 0.001), 0);
    EXPECT_FALSE(CheckDistance(Scale, {0, 0, 500, 500}, {Milli(10), Milli(10), 500, 500}));
}

TEST(DistanceCheckNote, SaysWhatTheFiguresAssume) {
    const TResolutionEstimate Across = Resolution(100, 0.001);
    EXPECT_EQ(DistanceCheckNote(TBoardScale(Across)), SquarePixelsNote);
    EXPECT_EQ(DistanceCheckNote(TBoardScale(Across, Resolution(101, 0.001), 0)),
              "across and down the board as printed: each at its own resolution");
    EXPECT_EQ(DistanceCheckNote(TBoardScale(Across, std::nullopt, 0.97)),
              "across and down the board as printed: along the rows turned back 0.97°; down "
              "assumes square pixels");
    EXPECT_EQ(DistanceCheckNote(TBoardScale(Across, Resolution(101, 0.001), -1.25)),
              "across and down the board as printed: each at its own resolution, along the rows "
              "turned back -1.25°");
}

struct TDiagonalCase {
    const char *Name;
    double Across, Down; // pixels per inch; Down 0: not measured, square pixels
    double Turn;         // degrees
    double BoardX, BoardY;
};

void PrintTo(const TDiagonalCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class DiagonalReference : public testing::TestWithParam<TDiagonalCase> {};

// A reference measured along a line that is not level gives the capture's true resolution
// across: its length across in pixels is the resolution times the reference.
TEST_P(DiagonalReference, GivesTheResolutionAcross) {
    const TDiagonalCase &Case = GetParam();
    const TPixelVector Line = CapturedLine(Case.BoardX, Case.BoardY, Case.Across,
                                           Case.Down > 0 ? Case.Down : Case.Across, Case.Turn);
    const double Reference = std::hypot(Case.BoardX, Case.BoardY);
    const auto Pixels = DiagonalAcrossPixels(
        Line.Across, Line.Down, Case.Turn, std::llround(Reference * PicometresPerInch), Case.Down);
    ASSERT_TRUE(Pixels);
    EXPECT_NEAR(*Pixels / Reference, Case.Across, Case.Across * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagonalReference,
    testing::Values(TDiagonalCase{"square, corner to corner", 96.4, 0, 0, 3, 2},
                    TDiagonalCase{"square, steep", 96.4, 0, 0, -0.2, 2},
                    TDiagonalCase{"pixels 1 % taller, 45 degrees", 96.4, 97.364, 0, 2, 2},
                    TDiagonalCase{"pixels 3 % wider, shallow", 103, 100, 0, 4, -0.5},
                    TDiagonalCase{"pixels 1 % taller, turned 1 degree", 96.4, 97.364, 1, 2, 1},
                    TDiagonalCase{"square, turned", 300, 0, -3, 1, 1}));

TEST(DiagonalReference, NothingWhereTheLineLeavesNoPartAcross) {
    const std::int64_t Inch = PicometresPerInch;
    // Down 2 inches at 100 px/in is longer than the reference of 1.5 inches.
    EXPECT_FALSE(DiagonalAcrossPixels(50, 200, 0, Inch * 3 / 2, 100));
    // Straight down: nothing across to measure.
    EXPECT_FALSE(DiagonalAcrossPixels(0, 150, 0, Inch * 2, 100));
    // Exactly as long as the reference down: no part across either.
    EXPECT_FALSE(DiagonalAcrossPixels(50, 200, 0, Inch * 2, 100));
}

} // namespace
