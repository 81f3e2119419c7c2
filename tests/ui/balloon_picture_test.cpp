// SPDX-License-Identifier: MIT
#include "ui/balloon_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace {

// The picture is 300 by 75; the balloon's body spans columns 15 to 222 and rows 25 to 69, and the
// tail rises above it from row 0.
constexpr int Width = 300;
constexpr int Height = 75;
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Yellow = qRgb(255, 242, 0);
constexpr QRgb Black = qRgb(0, 0, 0);

// Rebuilds the value with full alpha, so comparisons with the qRgb constants look at the colour
// channels alone.
QRgb Pixel(const QImage &AImage, int AColumn, int ARow) {
    const QRgb Value = AImage.pixel(AColumn, ARow);
    return qRgb(qRed(Value), qGreen(Value), qBlue(Value));
}

// Both ends are inclusive columns.
struct TSpan {
    int First, Last;
};

// One row of the tail, written out from the table of the picture's description.
struct TTailRow {
    int Row;
    TSpan LeftOutline;
    std::optional<TSpan> Inside;
    std::optional<TSpan> RightOutline;
};

// Rows 0 to 24 of the tail, one entry per row, ending where the tail meets the body's top edge at
// row 25.
std::vector<TTailRow> TailTable() {
    std::vector<TTailRow> Rows = {
        {0, {29, 29}, std::nullopt, std::nullopt},
        {1, {29, 29}, std::nullopt, TSpan{30, 30}},
        {2, {29, 29}, TSpan{30, 30}, TSpan{31, 31}},
        {3, {29, 29}, TSpan{30, 31}, TSpan{32, 32}},
    };
    // Between rows 4 and 21, the left outline steps right by one column every four or five rows.
    // The right outline sits at Row + 29, so that side slopes one column per row. For example, row
    // 10 falls in the step {8, 12, 31}: outline at 31, yellow from 32 to 38, outline at 39.
    const struct {
        int FirstRow, LastRow, Left;
    } Steps[] = {{4, 7, 30}, {8, 12, 31}, {13, 17, 32}, {18, 21, 33}};
    for (const auto &Step : Steps)
        for (int Row = Step.FirstRow; Row <= Step.LastRow; ++Row)
            Rows.push_back({Row,
                            {Step.Left, Step.Left},
                            TSpan{Step.Left + 1, Row + 28},
                            TSpan{Row + 29, Row + 29}});
    // The last three rows widen toward the opening in the top edge, which runs from column 32 to
    // 55.
    Rows.push_back({22, {33, 33}, TSpan{34, 50}, TSpan{51, 52}});
    Rows.push_back({23, {33, 33}, TSpan{34, 52}, TSpan{53, 53}});
    Rows.push_back({24, {32, 33}, TSpan{34, 52}, TSpan{53, 55}});
    return Rows;
}

// The top-left corner's outline; the other corners mirror it.
constexpr std::array<std::array<int, 2>, 6> CornerOutline = {
    {{19, 26}, {20, 26}, {18, 27}, {17, 28}, {16, 29}, {16, 30}}};

using TGrid = std::array<std::array<QRgb, Width>, Height>;

// Paints every column from First to Last inclusive.
void Paint(TGrid &AGrid, int ARow, TSpan ASpan, QRgb AColour) {
    for (int Column = ASpan.First; Column <= ASpan.Last; ++Column)
        AGrid[ARow][Column] = AColour;
}

// The picture as described, statement by statement.
TGrid DescribedPicture() {
    // A std::array of QRgb starts out uninitialised, so every row is filled white before anything
    // is painted.
    TGrid Grid;
    for (auto &Row : Grid)
        Row.fill(White);
    Paint(Grid, 25, {21, 216}, Black);
    Paint(Grid, 69, {21, 216}, Black);
    // The straight sides: column 15 on the left and column 222 on the right, for rows 31 to 63.
    for (int Row = 31; Row <= 63; ++Row) {
        Grid[Row][15] = Black;
        Grid[Row][222] = Black;
    }
    // Pairs are {column, row}. Columns mirror as 237 - Column and rows as 94 - Row, which maps
    // column 15 to 222 and row 25 to 69. For example, {19, 26} also paints (218, 26), (19, 68) and
    // (218, 68).
    for (const auto &[Column, Row] : CornerOutline) {
        Grid[Row][Column] = Black;
        Grid[Row][237 - Column] = Black;
        Grid[94 - Row][Column] = Black;
        Grid[94 - Row][237 - Column] = Black;
    }
    // The yellow interior widens row by row toward the middle, staying inside the corner outline.
    // Row 26 runs from 21 to 216, and rows 29 and 30 run from 17 to 220.
    const struct {
        std::vector<int> Rows;
        TSpan Columns;
    } Interior[] = {{{26, 68}, {21, 216}},
                    {{27, 67}, {19, 218}},
                    {{28, 66}, {18, 219}},
                    {{29, 30, 64, 65}, {17, 220}}};
    for (const auto &Part : Interior)
        for (int Row : Part.Rows)
            Paint(Grid, Row, Part.Columns, Yellow);
    for (int Row = 31; Row <= 63; ++Row)
        Paint(Grid, Row, {16, 221}, Yellow);
    // The opening where the tail joins the body. It is painted after the black top edge so that
    // yellow replaces it.
    Paint(Grid, 25, {32, 55}, Yellow);
    // The tail is painted last, over rows 0 to 24, all of which lie above the body.
    for (const TTailRow &Tail : TailTable()) {
        Paint(Grid, Tail.Row, Tail.LeftOutline, Black);
        if (Tail.Inside)
            Paint(Grid, Tail.Row, *Tail.Inside, Yellow);
        if (Tail.RightOutline)
            Paint(Grid, Tail.Row, *Tail.RightOutline, Black);
    }
    return Grid;
}

class BalloonPictureTest : public ::testing::Test {
protected:
    // Each test gets a picture drawn afresh by the fixture.
    const QImage Picture = DrawBalloonPicture();
};

TEST_F(BalloonPictureTest, IsA24BitImageOfExactlyThreeColoursInTheDescribedAmounts) {
    ASSERT_EQ(Picture.size(), QSize(Width, Height));
    EXPECT_EQ(Picture.depth(), 24);
    int WhiteCount = 0, YellowCount = 0, BlackCount = 0, OtherCount = 0;
    for (int Row = 0; Row < Height; ++Row)
        for (int Column = 0; Column < Width; ++Column) {
            const QRgb Value = Pixel(Picture, Column, Row);
            (Value == White    ? WhiteCount
             : Value == Yellow ? YellowCount
             : Value == Black  ? BlackCount
                               : OtherCount)++;
        }
    // The three counts add up to 22500, which is 300 × 75, so every pixel is one of the three
    // colours.
    EXPECT_EQ(BlackCount, 511);
    EXPECT_EQ(YellowCount, 9054);
    EXPECT_EQ(WhiteCount, 12935);
    EXPECT_EQ(OtherCount, 0);
}

TEST_F(BalloonPictureTest, EveryPixelIsAsDescribed) {
    ASSERT_EQ(Picture.size(), QSize(Width, Height));
    const TGrid Expected = DescribedPicture();
    // Every mismatch is counted, but only the first ten are reported, so one wrong region does not
    // flood the log.
    int Mismatches = 0;
    for (int Row = 0; Row < Height; ++Row)
        for (int Column = 0; Column < Width; ++Column)
            if (Pixel(Picture, Column, Row) != Expected[Row][Column] && ++Mismatches <= 10)
                ADD_FAILURE() << "pixel at column " << Column << ", row " << Row << " is "
                              << std::hex << Pixel(Picture, Column, Row) << ", expected "
                              << Expected[Row][Column];
    EXPECT_EQ(Mismatches, 0);
}

TEST_F(BalloonPictureTest, OutlineRowsAndColumns) {
    for (int Column = 0; Column < Width; ++Column) {
        // The top edge is black from 21 to 216 except in the tail's yellow opening; the bottom
        // edge is plain black.
        const bool OnEdge = Column >= 21 && Column <= 216;
        const bool InTailOpening = Column >= 32 && Column <= 55;
        EXPECT_EQ(Pixel(Picture, Column, 25), !OnEdge         ? White
                                              : InTailOpening ? Yellow
                                                              : Black)
            << "top edge, column " << Column;
        EXPECT_EQ(Pixel(Picture, Column, 69), OnEdge ? Black : White)
            << "bottom edge, column " << Column;
    }
    // Each side is one black column, with white outside it and yellow inside.
    for (int Row = 31; Row <= 63; ++Row) {
        EXPECT_EQ(Pixel(Picture, 14, Row), White) << Row;
        EXPECT_EQ(Pixel(Picture, 15, Row), Black) << Row;
        EXPECT_EQ(Pixel(Picture, 16, Row), Yellow) << Row;
        EXPECT_EQ(Pixel(Picture, 221, Row), Yellow) << Row;
        EXPECT_EQ(Pixel(Picture, 222, Row), Black) << Row;
        EXPECT_EQ(Pixel(Picture, 223, Row), White) << Row;
    }
}

TEST_F(BalloonPictureTest, BodyBelowTheTopEdgeIsMirroredBothWays) {
    for (const auto &[Column, Row] : CornerOutline)
        EXPECT_EQ(Pixel(Picture, Column, Row), Black) << Column << ", " << Row;
    const struct {
        int Row, FirstOutlineColumn;
    } CornerRows[] = {{26, 19}, {27, 18}, {28, 17}, {29, 16}, {30, 16}, {31, 15}};
    for (const auto &Corner : CornerRows)
        for (int Column = 0; Column < Corner.FirstOutlineColumn; ++Column)
            EXPECT_EQ(Pixel(Picture, Column, Corner.Row), White) << Column << ", " << Corner.Row;
    // Checks both mirror symmetries over the body. For example, row 26 is compared with row 68,
    // and column 15 with column 222. ASSERT stops at the first asymmetry.
    for (int Row = 26; Row <= 68; ++Row)
        for (int Column = 0; Column <= 237; ++Column) {
            const QRgb pixel = Pixel(Picture, Column, Row);
            ASSERT_EQ(Pixel(Picture, 237 - Column, Row), pixel) << Column << ", " << Row;
            ASSERT_EQ(Pixel(Picture, Column, 94 - Row), pixel) << Column << ", " << Row;
        }
}

// Whole rows are compared, so any stray pixel left or right of the tail also fails.
TEST_F(BalloonPictureTest, TailRowByRow) {
    for (const TTailRow &Tail : TailTable()) {
        SCOPED_TRACE(Tail.Row);
        std::array<QRgb, Width> Expected;
        Expected.fill(White);
        for (int Column = Tail.LeftOutline.First; Column <= Tail.LeftOutline.Last; ++Column)
            Expected[Column] = Black;
        if (Tail.Inside)
            for (int Column = Tail.Inside->First; Column <= Tail.Inside->Last; ++Column)
                Expected[Column] = Yellow;
        if (Tail.RightOutline)
            for (int Column = Tail.RightOutline->First; Column <= Tail.RightOutline->Last; ++Column)
                Expected[Column] = Black;
        for (int Column = 0; Column < Width; ++Column)
            EXPECT_EQ(Pixel(Picture, Column, Tail.Row), Expected[Column]) << "column " << Column;
    }
    EXPECT_EQ(Pixel(Picture, 29, 0), Black) << "the tip";
}

// QRect's right() and bottom() are inclusive, so these cover rows 70 to 74, columns 0 to 14, and
// columns 223 to 299.
TEST_F(BalloonPictureTest, MarginsAreWhiteThroughout) {
    const QRect Margins[] = {{0, 70, Width, 5}, {0, 0, 15, Height}, {223, 0, 77, Height}};
    for (const QRect &Margin : Margins)
        for (int Row = Margin.top(); Row <= Margin.bottom(); ++Row)
            for (int Column = Margin.left(); Column <= Margin.right(); ++Column)
                ASSERT_EQ(Pixel(Picture, Column, Row), White) << Column << ", " << Row;
    // The bottom-left pixel must be white.
    EXPECT_EQ(Pixel(Picture, 0, Height - 1), White) << "the see-through colour";
}

} // namespace
