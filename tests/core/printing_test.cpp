// SPDX-License-Identifier: MIT
#include "core/calibration.h"
#include "core/print_options.h"
#include "core/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <ostream>

#include <string>
#include <tuple>
#include <vector>

namespace {

struct TRectCase {
    std::int32_t Width, Height, PrinterDpi, BitmapDpi;
    TPrintRect Expected;
};

void PrintTo(const TRectCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Width << " x " << ARow.Height << " at " << ARow.PrinterDpi << " / "
             << ARow.BitmapDpi << " dpi";
}

class CalcPrintRectTest : public testing::TestWithParam<TRectCase> {};

TEST_P(CalcPrintRectTest, GivesTheRectangle) {
    const TRectCase &Case = GetParam();
    const TPrintRect Rect = CalcPrintRect(Case.Width, Case.Height, Case.PrinterDpi, Case.BitmapDpi);
    EXPECT_EQ(Rect.Left, Case.Expected.Left);
    EXPECT_EQ(Rect.Top, Case.Expected.Top);
    EXPECT_EQ(Rect.Right, Case.Expected.Right);
    EXPECT_EQ(Rect.Bottom, Case.Expected.Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcPrintRectTest,
    testing::Values(
        // 4 x 3 inches on the board, 4 x 3 inches on paper.
        TRectCase{1200, 900, 600, 300, {500, 500, 2900, 2300}},
        // Halves go to the even neighbour: 1801.5 -> 1802, 1804.5 -> 1804.
        TRectCase{1201, 1203, 600, 400, {500, 500, 2302, 2304}},
        // A quotient that does not terminate: 2364.57 and 1835.43.
        TRectCase{1001, 777, 600, 254, {500, 500, 2865, 2335}},
        TRectCase{1003, 1003, 1200, 1003, {500, 500, 1700, 1700}},
        TRectCase{1200, 900, 0, 300, {500, 500, 500, 500}},
        TRectCase{0, 0, 600, 300, {500, 500, 500, 500}},
        // A negative resolution turns the rectangle; it is not put in order.
        TRectCase{1200, 900, 600, -300, {500, 500, -1900, -1300}},
        TRectCase{1200, 900, -600, 300, {500, 500, -1900, -1300}},
        TRectCase{1200, 900, -600, -300, {500, 500, 2900, 2300}},
        // Negative halves go to the even neighbour too: -2.5 -> -2.
        TRectCase{5, 5, -1, 2, {500, 500, 498, 498}},
        // The product in double would round to the other neighbour: 37.4999999999999973
        // and 12.5000000000000009 (double gives 37.5 -> 38 and 12.5 -> 12).
        TRectCase{7, 7, 600, 112, {500, 500, 537, 537}},
        TRectCase{3, 3, 600, 144, {500, 500, 513, 513}},
        // Far beyond any page: the sum wraps in 32 bits like every integer of the program.
        TRectCase{2147483647, 1, 2, 1, {500, 500, 498, 502}}));

struct TExactRectCase {
    std::int32_t Width, Height, PrinterDpi;
    TBitmapResolution Resolution;
    TPrintRect Expected;
};

TEST(CalcExactPrintRect, FractionalResolutionsGiveTheExactRectangle) {
    const std::int64_t Mil = PicometresPerMil;
    const TExactRectCase Cases[] = {
        // 300 mils over 289 px, 963.33 px/in: 10000 px print 10000 x 600 x 300 / 289000 =
        // 6228.37 printer pixels, where the whole 963 dpi gives 6230.53.
        {10000, 289, 600, {963, 289'000, 300 * Mil}, {500, 500, 6728, 680}},
        // Half a pixel of marks: 288.5 px over 300 mils; 577 x 600 x 300 / 288500 = 360 exactly.
        {577, 1154, 600, {962, 288'500, 300 * Mil}, {500, 500, 860, 1220}},
        // Exact halves go to the even neighbour: 1000 px over 2 mm is 12700 px/in, so at 25 dpi
        // 254 px make 0.5 dots and 762 px 1.5.
        {254, 762, 25, {12'658, 1'000'000, 2 * PicometresPerMillimetre}, {500, 500, 500, 502}},
        // Reversed marks print turned, like a negative whole dpi.
        {10000, 289, 600, {-963, -289'000, 300 * Mil}, {500, 500, -5728, 320}},
        // Far beyond any page the result wraps in 32 bits: 2^31 - 1 px at 2 dpi over 1.001 px
        // per inch make 4290676617.38 dots.
        {2147483647, 1, 2, {1, 1'001, PicometresPerInch}, {500, 500, -4'290'179, 502}},
    };
    for (const TExactRectCase &Case : Cases) {
        ASSERT_TRUE(Case.Resolution.IsFractional());
        const TPrintRect Rect =
            CalcPrintRect(Case.Width, Case.Height, Case.PrinterDpi, Case.Resolution);
        EXPECT_EQ(Rect.Left, Case.Expected.Left);
        EXPECT_EQ(Rect.Top, Case.Expected.Top);
        EXPECT_EQ(Rect.Right, Case.Expected.Right) << Case.Width;
        EXPECT_EQ(Rect.Bottom, Case.Expected.Bottom) << Case.Height;
    }
}

TEST(CalcExactPrintRect, AResolutionDownScalesTheHeightAlone) {
    const std::int64_t Mil = PicometresPerMil;
    // 1000 px over 1000 mils across; down 1010 px over the same: pixels 1 % taller than wide
    // print 1 % shorter each.
    TBitmapResolution Resolution(1000, 1'000'000, 1000 * Mil);
    Resolution.DownDistanceMilli = 1'010'000;
    Resolution.DownReferencePicometres = 1000 * Mil;
    ASSERT_TRUE(Resolution.IsFractional());
    EXPECT_DOUBLE_EQ(Resolution.DownPixelsPerInch(), 1010);
    const TPrintRect Rect = CalcPrintRect(2000, 2020, 600, Resolution);
    EXPECT_EQ(Rect.Right, 500 + 1200);
    EXPECT_EQ(Rect.Bottom, 500 + 1200);
    // Without a resolution across the print fails as it always did, down or not.
    TBitmapResolution DownOnly;
    DownOnly.DownDistanceMilli = 1'010'000;
    DownOnly.DownReferencePicometres = 1000 * Mil;
    EXPECT_THROW(CalcPrintRect(1200, 900, 600, DownOnly), EZeroDivide);
}

TEST(CalcExactPrintRect, WholeResolutionsGiveTodaysRectangleBitForBit) {
    // Among them the cases where the whole dpi's double scale rounds differently from the exact
    // quotient (600/112 and 600/144): a whole calibration keeps the rectangle it always had.
    for (const std::int32_t Dpi : {300, 400, 254, 112, 144, 1003, -300, 1})
        for (const std::int32_t Mils : {100, 300, 2000})
            for (const std::int32_t Size : {1, 3, 7, 1201, 65535}) {
                const TBitmapResolution Exact(Dpi, std::int64_t(Dpi) * Mils,
                                              Mils * PicometresPerMil);
                ASSERT_FALSE(Exact.IsFractional());
                const TPrintRect Whole = CalcPrintRect(Size, Size + 2, 600, Dpi);
                const TPrintRect Rect = CalcPrintRect(Size, Size + 2, 600, Exact);
                EXPECT_EQ(Rect.Right, Whole.Right) << Dpi << " " << Mils << " " << Size;
                EXPECT_EQ(Rect.Bottom, Whole.Bottom) << Dpi << " " << Mils << " " << Size;
            }
    // Without a recompute (Reset) the whole dpi of 0 fails as it always did.
    EXPECT_THROW(CalcPrintRect(1200, 900, 600, TBitmapResolution()), EZeroDivide);
    EXPECT_THROW(CalcPrintRect(1200, 900, 0, TBitmapResolution()), EInvalidOp);
}

TEST(CalcPrintRectErrors, ZeroBitmapDpiIsADivisionError) {
    EXPECT_THROW(CalcPrintRect(1200, 900, 600, 0), EZeroDivide);
    EXPECT_THROW(CalcPrintRect(1200, 900, -600, 0), EZeroDivide);
    EXPECT_THROW(CalcPrintRect(0, 0, 600, 0), EZeroDivide);
    try {
        CalcPrintRect(1200, 900, 0, 0);
        FAIL() << "no error";
    } catch (const EInvalidOp &Error) {
        EXPECT_STREQ(Error.what(), "Invalid floating point operation");
    }
}

struct TPlacementCase {
    std::int32_t PrinterDpi;
    TPrintPage Page;
    TPrintRect Rect;
    TPrintRect Visible; // all 0 when refused
    double OffsetInches;
    const char *Refusal;
};

void PrintTo(const TPlacementCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Page.Name << " at " << ARow.PrinterDpi << " dpi, from " << ARow.Rect.Left
             << ", " << ARow.Rect.Top;
}

class PlacePictureTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PlacePictureTest, GivesTheVerdictAndTheNumbers) {
    const TPlacementCase &Case = GetParam();
    const TPlacement Placement = PlacePicture(Case.Rect, Case.PrinterDpi, Case.Page);
    EXPECT_EQ(Placement.Refusal, Case.Refusal);
    EXPECT_NEAR(Placement.OffsetInches, Case.OffsetInches, 0.0005);
    EXPECT_EQ(Placement.Visible.Left, Case.Visible.Left);
    EXPECT_EQ(Placement.Visible.Top, Case.Visible.Top);
    EXPECT_EQ(Placement.Visible.Right, Case.Visible.Right);
    EXPECT_EQ(Placement.Visible.Bottom, Case.Visible.Bottom);
}

// The printable areas of A4 with the default margins, in device pixels at each resolution.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacePictureTest,
    testing::Values(
        TPlacementCase{
            600, {"A4", 4792, 6851}, {500, 500, 2900, 2300}, {500, 500, 2900, 2300}, 0.833, ""},
        // What does not fit is cut off.
        TPlacementCase{
            600, {"A4", 4792, 6851}, {500, 500, 9000, 9000}, {500, 500, 4792, 6851}, 0.833, ""},
        // Mirrored up and left of the corner: the part on the page stays.
        TPlacementCase{
            600, {"A4", 4792, 6851}, {500, 500, -1900, -1300}, {0, 0, 500, 500}, 0.833, ""},
        TPlacementCase{
            -60, {"A4", 479, 685}, {500, 500, 260, 320}, {260, 320, 479, 500}, 8.333, ""},
        // The 500-pixel offset alone leaves the page.
        TPlacementCase{60,
                       {"A4", 479, 685},
                       {500, 500, 740, 680},
                       {},
                       8.333,
                       "At 60 printer dpi the picture starts 8.3 in from the corner, off the A4 "
                       "page"},
        TPlacementCase{30,
                       {"A4", 240, 342},
                       {500, 500, 620, 590},
                       {},
                       16.667,
                       "At 30 printer dpi the picture starts 16.7 in from the corner, off the A4 "
                       "page"},
        TPlacementCase{1,
                       {"A4", 8, 11},
                       {500, 500, 504, 503},
                       {},
                       500.0,
                       "At 1 printer dpi the picture starts 500.0 in from the corner, off the A4 "
                       "page"},
        // Off below the page although inside its width (Letter, landscape, at 50 dpi).
        TPlacementCase{50,
                       {"Letter", 535, 410},
                       {500, 500, 700, 600},
                       {},
                       10.0,
                       "At 50 printer dpi the picture starts 10.0 in from the corner, off the "
                       "Letter page"},
        // The last device pixel of the page counts; the one after it does not.
        TPlacementCase{
            600, {"A4", 501, 501}, {500, 500, 900, 900}, {500, 500, 501, 501}, 0.833, ""},
        TPlacementCase{600,
                       {"A4", 500, 6851},
                       {500, 500, 900, 900},
                       {},
                       0.833,
                       "At 600 printer dpi the picture starts 0.8 in from the corner, off the A4 "
                       "page"}));

// Records the calls it gets; can be told to answer Cancel, to fail in one step or to run out of
// memory in one.
class TRecordingFacility : public TPrintFacility, public TPrintJob {
public:
    std::vector<std::string> Calls;
    bool Confirm = true;
    std::string FailIn;
    std::string OutOfMemoryIn;
    TPrintRect Drawn{};
    std::int32_t JobDpi = 0;
    TPrintPage Paper{"A4", 4792, 6851};
    TPrintOptions Chosen;
    bool Negative = false;
    bool PrintCutOff = true;

    bool ShowSetupDialog() override {
        Record("dialog");
        return Confirm;
    }
    TPrintPage Page(std::int32_t) override { return Paper; }
    TPrintOptions Options() override { return Chosen; }
    bool ConfirmCutOff(const std::string &AVerdict) override {
        Record("asked: " + AVerdict);
        return PrintCutOff;
    }
    void RunJob(const TPrintRect &ARect, std::int32_t APrinterDpi, bool ANegative) override {
        Negative = ANegative;
        RunPrintJob(*this, ARect, APrinterDpi);
    }
    void BeginJob(std::int32_t APrinterDpi) override {
        Record("begin");
        JobDpi = APrinterDpi;
    }
    void DrawPictureStretched(const TPrintRect &ARect) override {
        Record("draw");
        Drawn = ARect;
    }
    void EndJob() override { Record("end"); }
    void AbortJob() override { Record("abort"); }

private:
    void Record(const std::string &ACall) {
        Calls.push_back(ACall);
        if (ACall == FailIn)
            throw EPrinter("failed in " + ACall);
        if (ACall == OutOfMemoryIn)
            throw std::bad_alloc();
    }
};

using TCalls = std::vector<std::string>;

TEST(PrintBitmap, RunsDialogJobDrawingEndInOrder) {
    TRecordingFacility Facility;
    PrintBitmap(Facility, 1200, 900, 600, 300);
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog", "begin", "draw", "end"}));
    EXPECT_EQ(Facility.JobDpi, 600);
    EXPECT_EQ(Facility.Drawn.Right, 2900);
    EXPECT_EQ(Facility.Drawn.Bottom, 2300);
}

TEST(PrintBitmap, ReversedRectangleGoesToTheDrawingAsComputed) {
    TRecordingFacility Facility;
    PrintBitmap(Facility, 1200, 900, 600, -300);
    EXPECT_EQ(Facility.Drawn.Right, -1900);
    EXPECT_EQ(Facility.Drawn.Bottom, -1300);
}

// The destination's options as chosen at OK: the correction about the corner, across and along
// the paper whatever the page's orientation, then the mirror; the negative goes to the drawing.
TEST(PrintBitmap, DrawsWithTheOptionsOfTheDestination) {
    struct TCase {
        TPrintOptions Options;
        TPageOrientation Orientation;
        TPrintRect Drawn;
    };
    for (const TCase &Case : {
             TCase{{}, poPortrait, {500, 500, 2900, 2300}},
             TCase{{false, true, 990000, 1010000}, poPortrait, {500, 500, 2876, 2318}},
             TCase{{true, false, 990000, 1010000}, poLandscape, {2924, 500, 500, 2282}},
         }) {
        TRecordingFacility Facility;
        Facility.Chosen = Case.Options;
        Facility.Paper.Orientation = Case.Orientation;
        PrintBitmap(Facility, 1200, 900, 600, 300);
        EXPECT_EQ(Facility.Calls, (TCalls{"dialog", "begin", "draw", "end"}));
        EXPECT_EQ(Facility.Drawn.Left, Case.Drawn.Left);
        EXPECT_EQ(Facility.Drawn.Top, Case.Drawn.Top);
        EXPECT_EQ(Facility.Drawn.Right, Case.Drawn.Right);
        EXPECT_EQ(Facility.Drawn.Bottom, Case.Drawn.Bottom);
        EXPECT_EQ(Facility.Negative, Case.Options.Negative);
    }
}

TEST(PrintBitmap, CancelPrintsNothing) {
    TRecordingFacility Facility;
    Facility.Confirm = false;
    PrintBitmap(Facility, 1200, 900, 600, 300);
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog"}));
}

// A picture that the paper cuts is asked about with the verdict for that paper; one that fits,
// even to its last pixel, is not.
TEST(PrintBitmap, APictureThatThePaperCutsIsAskedAbout) {
    struct TCase {
        int Width;
        bool Answer;
        TCalls Calls;
    };
    const std::string Asked = "asked: Does not fit on A4, portrait: 0.1 mm cut off at the right";
    for (const TCase &Case : {
             TCase{4292, true, {"dialog", "begin", "draw", "end"}},
             TCase{4293, true, {"dialog", Asked, "begin", "draw", "end"}},
             TCase{4293, false, {"dialog", Asked}},
         }) {
        TRecordingFacility Facility;
        Facility.PrintCutOff = Case.Answer;
        PrintBitmap(Facility, Case.Width, 900, 600, 600);
        EXPECT_EQ(Facility.Calls, Case.Calls) << Case.Width << " " << Case.Answer;
    }
}

TEST(PrintBitmap, ZeroBitmapDpiFailsBeforeAnyJob) {
    TRecordingFacility Facility;
    EXPECT_THROW(PrintBitmap(Facility, 1200, 900, 600, 0), EZeroDivide);
    EXPECT_THROW(PrintBitmap(Facility, 1200, 900, 0, 0), EInvalidOp);
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog", "dialog"}));
}

TEST(PrintBitmap, APictureOffThePageBeginsNoJob) {
    TRecordingFacility Facility;
    Facility.Paper = {"A4", 479, 685};
    try {
        PrintBitmap(Facility, 1200, 900, 60, 300);
        FAIL() << "no error";
    } catch (const EPrinter &Error) {
        EXPECT_STREQ(
            Error.what(),
            "At 60 printer dpi the picture starts 8.3 in from the corner, off the A4 page");
    }
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog"}));
}

// The finest resolution prints; anything finer is refused before the dialog, with either sign.
TEST(PrintBitmap, PrinterDpiUpToTheFinestThatKeepsTheScale) {
    for (const std::int32_t Dpi : {MaxPrinterDpi, -MaxPrinterDpi}) {
        TRecordingFacility Facility;
        PrintBitmap(Facility, 1200, 900, Dpi, 300);
        // Cut by the paper, so asked about first.
        ASSERT_EQ(Facility.Calls.size(), 5U) << Dpi;
        EXPECT_EQ(TCalls(Facility.Calls.begin() + 2, Facility.Calls.end()),
                  (TCalls{"begin", "draw", "end"}))
            << Dpi;
    }
    for (const std::int32_t Dpi : {MaxPrinterDpi + 1, -MaxPrinterDpi - 1, 2000000000,
                                   std::numeric_limits<std::int32_t>::min()}) {
        TRecordingFacility Facility;
        try {
            PrintBitmap(Facility, 1200, 900, Dpi, 300);
            ADD_FAILURE() << "no error at " << Dpi;
        } catch (const EPrinter &Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "At " + std::to_string(Dpi) +
                          " printer dpi the page cannot be placed at true scale; the finest is "
                          "25060 dpi");
        }
        EXPECT_TRUE(Facility.Calls.empty()) << Dpi;
    }
}

struct TNothingCase {
    std::int32_t Width, Height, PrinterDpi, BitmapDpi;
};

void PrintTo(const TNothingCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Width << " x " << ARow.Height << " at " << ARow.PrinterDpi << " / "
             << ARow.BitmapDpi << " dpi";
}

class NothingToPrintTest : public testing::TestWithParam<TNothingCase> {};

TEST_P(NothingToPrintTest, BeginsNoJob) {
    const TNothingCase &Case = GetParam();
    TRecordingFacility Facility;
    try {
        PrintBitmap(Facility, Case.Width, Case.Height, Case.PrinterDpi, Case.BitmapDpi);
        FAIL() << "no error";
    } catch (const EPrinter &Error) {
        EXPECT_STREQ(Error.what(),
                     "Nothing to print: the picture is empty or its printed size is zero");
    }
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToPrintTest,
                         testing::Values(TNothingCase{0, 0, 600, 300},    // no picture
                                         TNothingCase{1200, 900, 0, 300}, // printer dpi 0
                                         TNothingCase{1, 900, 600, 2000}, // 0.3 rounds to 0
                                         TNothingCase{1200, 1, 600, 2000}));

TEST(PrintBitmap, AbortsTheJobAfterADrawingFailure) {
    TRecordingFacility Facility;
    Facility.FailIn = "draw";
    EXPECT_THROW(PrintBitmap(Facility, 1200, 900, 600, 300), EPrinter);
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog", "begin", "draw", "abort"}));
}

// Not "std::bad_alloc": the user reads what failed and at which resolution.
TEST(PrintBitmap, AJobOutOfMemorySaysSoWithTheResolution) {
    for (const std::string Step : {"draw", "end"}) {
        TRecordingFacility Facility;
        Facility.OutOfMemoryIn = Step;
        try {
            PrintBitmap(Facility, 1200, 900, 1200, 300);
            ADD_FAILURE() << Step << ": no error";
        } catch (const EPrinter &Error) {
            EXPECT_STREQ(Error.what(), "Not enough memory to print this picture at 1200 dpi")
                << Step;
        }
    }
}

TEST(PrintBitmap, AFailedBeginIsNotEnded) {
    TRecordingFacility Facility;
    Facility.FailIn = "begin";
    EXPECT_THROW(PrintBitmap(Facility, 1200, 900, 600, 300), EPrinter);
    EXPECT_EQ(Facility.Calls, (TCalls{"dialog", "begin"}));
}

} // namespace

namespace {

struct TTurnCase {
    const char *Name;
    TPrintRect Rect;
    std::int32_t Width, Height;
    double Turn;
};

void PrintTo(const TTurnCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class TurnedPicture : public testing::TestWithParam<TTurnCase> {};

// The turned picture's corners, mapped as the print maps them, lie within TurnedBounds and
// touch each of its sides; its rows are level on the page; its centre stays where it was.
TEST_P(TurnedPicture, ItsBoundsHoldAllItReaches) {
    const TTurnCase &Case = GetParam();
    const TPageTurn Turn = PageTurn(Case.Rect, Case.Width, Case.Height, Case.Turn);
    const TPrintRect Bounds = TurnedBounds(Case.Rect, Case.Width, Case.Height, Case.Turn);
    const auto Map = [&](double AColumn, double ARow) {
        // A picture pixel position on the unturned page, then turned.
        const double X =
            Case.Rect.Left + AColumn * (double(Case.Rect.Right) - Case.Rect.Left) / Case.Width;
        const double Y =
            Case.Rect.Top + ARow * (double(Case.Rect.Bottom) - Case.Rect.Top) / Case.Height;
        return std::pair(Turn.M11 * X + Turn.M21 * Y + Turn.Dx,
                         Turn.M12 * X + Turn.M22 * Y + Turn.Dy);
    };
    double Left = 1e300, Right = -1e300, Top = 1e300, Bottom = -1e300;
    for (const double Column : {0.0, double(Case.Width)})
        for (const double Row : {0.0, double(Case.Height)}) {
            const auto [X, Y] = Map(Column, Row);
            Left = std::min(Left, X);
            Right = std::max(Right, X);
            Top = std::min(Top, Y);
            Bottom = std::max(Bottom, Y);
        }
    EXPECT_EQ(Bounds.Left <= Bounds.Right, Case.Rect.Left <= Case.Rect.Right);
    EXPECT_EQ(Bounds.Top <= Bounds.Bottom, Case.Rect.Top <= Case.Rect.Bottom);
    const double BoundsLeft = std::min(Bounds.Left, Bounds.Right);
    const double BoundsRight = std::max(Bounds.Left, Bounds.Right);
    const double BoundsTop = std::min(Bounds.Top, Bounds.Bottom);
    const double BoundsBottom = std::max(Bounds.Top, Bounds.Bottom);
    EXPECT_LE(BoundsLeft, Left + 1e-6);
    EXPECT_GT(BoundsLeft, Left - 1);
    EXPECT_GE(BoundsRight, Right - 1e-6);
    EXPECT_LT(BoundsRight, Right + 1);
    EXPECT_LE(BoundsTop, Top + 1e-6);
    EXPECT_GT(BoundsTop, Top - 1);
    EXPECT_GE(BoundsBottom, Bottom - 1e-6);
    EXPECT_LT(BoundsBottom, Bottom + 1);
    // A row of the capture turned by Turn (clockwise, rows counting down) prints level.
    const double Radians = Case.Turn * std::numbers::pi / 180;
    const auto [X0, Y0] = Map(Case.Width / 2.0, Case.Height / 2.0);
    const auto [X1, Y1] = Map(Case.Width / 2.0 + 100 * std::cos(Radians),
                              Case.Height / 2.0 + 100 * std::sin(Radians));
    EXPECT_NEAR(Y1 - Y0, 0, 1e-6 * std::abs(X1 - X0));
    EXPECT_NEAR(X0, (double(Case.Rect.Left) + Case.Rect.Right) / 2, 1e-6);
    EXPECT_NEAR(Y0, (double(Case.Rect.Top) + Case.Rect.Bottom) / 2, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnedPicture,
    testing::Values(
        TTurnCase{"one degree", {500, 500, 5300, 2300}, 800, 300, 1},
        TTurnCase{"the other way, pixels not square", {500, 500, 2900, 4548}, 1200, 2000, -0.7},
        TTurnCase{"mirrored", {5300, 500, 500, 2300}, 800, 300, 2.5},
        TTurnCase{"upside down rectangle", {500, 2300, 5300, 500}, 800, 300, 3},
        TTurnCase{"a quarter turn", {500, 500, 1700, 900}, 600, 200, 90}));

TEST(TurnedPicture, NoTurnIsTheRectangleItself) {
    const TPrintRect Rect{500, 500, 2901, 2299};
    const TPrintRect Bounds = TurnedBounds(Rect, 1200, 900, 0);
    EXPECT_EQ(std::tuple(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom),
              std::tuple(500, 500, 2901, 2299));
}

// A picture that fits the paper unturned but whose turned corners do not is asked about with
// the verdict for all it reaches; the drawing still gets the picture's own rectangle.
TEST(PrintBitmap, ATurnedPictureIsCheckedForAllItReaches) {
    TBitmapResolution Turned(600, 600'000, PicometresPerInch);
    Turned.TurnDegrees = 1;
    TRecordingFacility Facility;
    PrintBitmap(Facility, 4292, 900, 600, Turned);
    ASSERT_EQ(Facility.Calls.size(), 5u);
    EXPECT_EQ(Facility.Calls[1].rfind("asked: Does not fit on A4, portrait: ", 0), 0u)
        << Facility.Calls[1];
    EXPECT_EQ(std::tuple(Facility.Drawn.Left, Facility.Drawn.Right), std::tuple(500, 4792));

    Turned.TurnDegrees = 0;
    TRecordingFacility Level;
    PrintBitmap(Level, 4292, 900, 600, Turned);
    EXPECT_EQ(Level.Calls, (TCalls{"dialog", "begin", "draw", "end"}));
}

} // namespace
