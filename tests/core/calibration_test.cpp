// SPDX-License-Identifier: MIT
#include "core/calibration.h"
#include "core/calibration_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The 32-bit bounds, used where marks, nudges and products are expected to wrap round.
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// The exact text an EConvertError must carry: the whole input in single quotes, spaces and all.
std::string NotAnIntegerMessage(const std::string &AText) {
    return "'" + AText + "' is not a valid integer value";
}

// One accepted input and the 32-bit value ParseIntegerText must return for it.
struct TValidText {
    std::string Text;
    std::int32_t Value;
};

// Names each case by its quoted text, so a failing row reads in the test output.
void PrintTo(const TValidText &ARow, std::ostream *AStream) {
    *AStream << '"' << ARow.Text << '"';
}

class ParseIntegerTextValid : public testing::TestWithParam<TValidText> {};

TEST_P(ParseIntegerTextValid, GivesItsValue) {
    EXPECT_EQ(ParseIntegerText(GetParam().Text), GetParam().Value);
}

// Leading spaces, a sign and leading zeros are accepted; a hex prefix may be $, x, X, 0x or 0X.
// Hex is read as 32 bits that wrap, so $FFFFFFFF is -1 and -$FFFFFFFF negates that to 1.
// -$80000000 stays Int32Min because negating it wraps. Leading zeros do not count towards the
// eight hex digits, as the 22-digit $ case shows.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIntegerTextValid,
    testing::Values(TValidText{"0", 0}, TValidText{"600", 600}, TValidText{"   42", 42},
                    TValidText{"+7", 7}, TValidText{"-7", -7}, TValidText{"  -0", 0},
                    TValidText{"007", 7}, TValidText{"2147483647", Int32Max},
                    TValidText{"-2147483648", Int32Min},
                    TValidText{"-000000000002147483648", Int32Min}, TValidText{"$258", 600},
                    TValidText{"x1F", 31}, TValidText{"X1f", 31}, TValidText{"0x1F", 31},
                    TValidText{"0XaB", 171}, TValidText{"-$10", -16}, TValidText{"  +0x10", 16},
                    TValidText{"$7FFFFFFF", Int32Max}, TValidText{"$FFFFFFFF", -1},
                    TValidText{"$80000000", Int32Min}, TValidText{"-$80000000", Int32Min},
                    TValidText{"-$FFFFFFFF", 1}, TValidText{"$0000000000000012345678", 0x12345678},
                    TValidText{"x0", 0}));

class ParseIntegerTextInvalid : public testing::TestWithParam<std::string> {};

// Any exception other than EConvertError escapes the try and fails the case as an error.
TEST_P(ParseIntegerTextInvalid, FailsNamingTheWholeText) {
    try {
        ParseIntegerText(GetParam());
        // FAIL returns from the test at once, so it is reached only when nothing was thrown.
        FAIL() << "accepted '" << GetParam() << "'";
    } catch (const EConvertError &Error) {
        EXPECT_EQ(Error.what(), NotAnIntegerMessage(GetParam()));
    }
}

// Trailing spaces, tabs, inner spaces, doubled signs, decimals, exponents and separators are
// refused. Decimal text outside the 32-bit range is refused, while hex wraps only up to eight
// significant digits: $123456789 and 0x100000000 are refused. A sign after the prefix, as in 0x-1,
// is refused too.
INSTANTIATE_TEST_SUITE_P(Texts, ParseIntegerTextInvalid,
                         testing::Values("", " ", "   ", "+", "-", "$", "x", "X", "0x", "0X", "-$",
                                         " +0x", "12 ", "12a", "\t12", "1 2", "- 1", "--1", "+-1",
                                         "1.0", "1e3", "1,000", "00x1F", "0x-1", "$G", "$12345678 ",
                                         "$123456789", "0x100000000", "2147483648", "-2147483649",
                                         "+2147483648", "99999999999999999999999", "412abc",
                                         "\xef\xbc\x91"));

// Every ampersand goes wherever it stands, even doubled or at the end, and the rest parses as an
// integer: "2&0&0&0&" reads as 2000.
TEST(ReferenceFromCaption, RemovesEveryAmpersandBeforeParsing) {
    EXPECT_EQ(ReferenceFromCaption("1&200"), 1200);
    EXPECT_EQ(ReferenceFromCaption("&500"), 500);
    EXPECT_EQ(ReferenceFromCaption("2&0&0&0&"), 2000);
    EXPECT_EQ(ReferenceFromCaption("&&1&&"), 1);
}

// The error names what is left once the ampersands are gone, not the caption. "&other" fails as
// 'other', and "&" fails as an empty text.
TEST(ReferenceFromCaption, FailsWithTheMessageOfTheTextLeft) {
    for (const std::string Caption : {"&", "&&", "1&2 ", "&other"}) {
        std::string Left = Caption;
        // std::erase removes every copy of the character, as ReferenceFromCaption is expected to.
        std::erase(Left, '&');
        try {
            ReferenceFromCaption(Caption);
            ADD_FAILURE() << "accepted " << Caption;
        } catch (const EConvertError &Error) {
            EXPECT_EQ(Error.what(), NotAnIntegerMessage(Left));
        }
    }
}

// Marks at 0 are unset, and no resolution is known yet. The reference starts at 100 mils.
TEST(Calibration, StartValues) {
    const TCalibration Calibration;
    EXPECT_EQ(Calibration.FX1, 0);
    EXPECT_EQ(Calibration.FX2, 0);
    EXPECT_EQ(Calibration.FBitmapDpi, 0);
    EXPECT_EQ(Calibration.FPrinterDpi, 0);
    EXPECT_EQ(Calibration.FButtonMils, 100);
    EXPECT_EQ(Calibration.StatusText, "");
}

// The marks before a click, the clicked column, the step MarkColumn must report, the marks after
// it and the expected status line.
struct TMarkCase {
    std::int32_t X1, X2, Column;
    TMarkStep Step;
    std::int32_t NewX1, NewX2;
    std::string Status;
};

void PrintTo(const TMarkCase &ARow, std::ostream *AStream) {
    *AStream << "X1 " << ARow.X1 << ", X2 " << ARow.X2 << ", column " << ARow.Column;
}

class MarkColumnTable : public testing::TestWithParam<TMarkCase> {};

// The resolution, reference and status start at odd values, so the case can check which of them
// MarkColumn rewrites.
TEST_P(MarkColumnTable, FollowsTheMarkState) {
    const TMarkCase &Case = GetParam();
    TCalibration Calibration;
    Calibration.FX1 = Case.X1;
    Calibration.FX2 = Case.X2;
    Calibration.FBitmapDpi = 77;
    Calibration.FButtonMils = 300;
    Calibration.StatusText = "before";
    EXPECT_EQ(Calibration.MarkColumn(Case.Column), Case.Step);
    EXPECT_EQ(Calibration.FX1, Case.NewX1);
    EXPECT_EQ(Calibration.FX2, Case.NewX2);
    EXPECT_EQ(Calibration.StatusText, Case.Status);
    EXPECT_EQ(Calibration.FBitmapDpi, 77);
    EXPECT_EQ(Calibration.FButtonMils, 300);
}

// X1 equal to 0 means the first mark is unset, so a click sets it whatever X2 holds (0, 400, 250).
// With X1 set and X2 at 0, the click sets X2 and leaves the status alone. With both set, nothing
// changes and msNone comes back. Negative columns count as set, but a click on column 0 stores 0
// and so leaves X1 unset.
INSTANTIATE_TEST_SUITE_P(
    States, MarkColumnTable,
    testing::Values(TMarkCase{0, 0, 100, msFirst, 100, 0, "X1 = 100 , mark x2"},
                    TMarkCase{0, 0, 0, msFirst, 0, 0, "X1 = 0 , mark x2"},
                    TMarkCase{0, 0, -12, msFirst, -12, 0, "X1 = -12 , mark x2"},
                    TMarkCase{0, 400, 250, msFirst, 250, 400, "X1 = 250 , mark x2"},
                    TMarkCase{100, 0, 400, msSecond, 100, 400, "before"},
                    TMarkCase{100, 0, 0, msSecond, 100, 0, "before"},
                    TMarkCase{-5, 0, 7, msSecond, -5, 7, "before"},
                    TMarkCase{100, 400, 500, msNone, 100, 400, "before"},
                    TMarkCase{-1, -1, 3, msNone, -1, -1, "before"}));

// Column 0 stored as X1 keeps the first mark unset, so the next click is still a first mark. Only
// 5 sets it, 9 then sets X2, and 11 is refused.
TEST(Calibration, ClickAtColumnZeroLeavesTheFirstMarkToBeSet) {
    TCalibration Calibration;
    EXPECT_EQ(Calibration.MarkColumn(0), msFirst);
    EXPECT_EQ(Calibration.MarkColumn(0), msFirst);
    EXPECT_EQ(Calibration.MarkColumn(5), msFirst);
    EXPECT_EQ(Calibration.MarkColumn(9), msSecond);
    EXPECT_EQ(Calibration.MarkColumn(11), msNone);
}

// X2 is stored as 0 yet Recompute still runs: (0 − 40) × 1000 / 100 gives -400. X2 stays unset, so
// the next click is a second mark again.
TEST(Calibration, SecondMarkAtColumnZeroRecomputesAndStaysUnset) {
    TCalibration Calibration;
    Calibration.ChooseReference(100);
    Calibration.MarkColumn(40);
    ASSERT_EQ(Calibration.MarkColumn(0), msSecond);
    Calibration.Recompute();
    EXPECT_EQ(Calibration.FBitmapDpi, -400);
    EXPECT_EQ(Calibration.MarkColumn(70), msSecond);
}

// 300 points × 1000 / 300 mils give 1000 dpi. Nudging X2 to 401 gives 301000 / 300 = 1003.33,
// shown as 1003. The status line keeps two spaces before "dpi".
TEST(Calibration, FullCalibrationGivesTheStatusLine) {
    TCalibration Calibration;
    Calibration.ChooseReference(300);
    EXPECT_EQ(Calibration.StatusText, "Mark X1");
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(400);
    Calibration.Recompute();
    EXPECT_EQ(Calibration.FBitmapDpi, 1000);
    EXPECT_EQ(Calibration.StatusText, "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000");

    Calibration.NudgeX2(+1);
    Calibration.Recompute();
    EXPECT_EQ(Calibration.FBitmapDpi, 1003);
    EXPECT_EQ(Calibration.StatusText, "X1 = 100 , X2 = 401 , 300 mils = 301 points ,  dpi = 1003");
}

// The points are X2 − X1 and keep their sign, so right-to-left marks give −300 points and −1000
// dpi.
TEST(Calibration, MarksInReverseOrderGiveNegativeResolution) {
    TCalibration Calibration;
    Calibration.ChooseReference(300);
    Calibration.MarkColumn(400);
    Calibration.MarkColumn(100);
    Calibration.Recompute();
    EXPECT_EQ(Calibration.FBitmapDpi, -1000);
    EXPECT_EQ(Calibration.StatusText,
              "X1 = 400 , X2 = 100 , 300 mils = -300 points ,  dpi = -1000");
}

// Choosing a reference clears both marks and asks for X1 again. Both resolutions survive until the
// next Recompute.
TEST(Calibration, ChooseReferenceClearsMarksButKeepsTheResolution) {
    TCalibration Calibration;
    Calibration.FX1 = 100;
    Calibration.FX2 = 400;
    Calibration.FBitmapDpi = 1000;
    Calibration.FPrinterDpi = 600;
    Calibration.ChooseReference(300);
    EXPECT_EQ(Calibration.FX1, 0);
    EXPECT_EQ(Calibration.FX2, 0);
    EXPECT_EQ(Calibration.FButtonMils, 300);
    EXPECT_EQ(Calibration.FBitmapDpi, 1000);
    EXPECT_EQ(Calibration.FPrinterDpi, 600);
    EXPECT_EQ(Calibration.StatusText, "Mark X1");
}

// Unlike ChooseReference, ClearMarks also zeroes the bitmap resolution and empties the status. It
// keeps the reference and the printer resolution.
TEST(Calibration, ClearMarksKeepsReferenceAndPrinterResolution) {
    TCalibration Calibration;
    Calibration.FX1 = 100;
    Calibration.FX2 = 400;
    Calibration.FBitmapDpi = 1000;
    Calibration.FPrinterDpi = 1200;
    Calibration.FButtonMils = 700;
    Calibration.StatusText = "X1 = 100";
    Calibration.ClearMarks();
    EXPECT_EQ(Calibration.FX1, 0);
    EXPECT_EQ(Calibration.FX2, 0);
    EXPECT_EQ(Calibration.FBitmapDpi, 0);
    EXPECT_EQ(Calibration.StatusText, "");
    EXPECT_EQ(Calibration.FButtonMils, 700);
    EXPECT_EQ(Calibration.FPrinterDpi, 1200);
}

// A nudge onto 0 unsets the mark, so the next click is a first mark again (it sets X1 to 30, reset
// on the next line). A nudge from 0 sets it at -1. Nudges wrap at the 32-bit bounds and never
// touch the other mark.
TEST(Calibration, NudgesMoveOneMarkAndWrap) {
    TCalibration Calibration;
    Calibration.FX1 = 1;
    Calibration.FX2 = 50;
    Calibration.NudgeX1(-1);
    EXPECT_EQ(Calibration.FX1, 0);
    EXPECT_EQ(Calibration.MarkColumn(30), msFirst);
    Calibration.FX1 = 0;
    Calibration.NudgeX1(-1);
    EXPECT_EQ(Calibration.FX1, -1);
    EXPECT_EQ(Calibration.FX2, 50);

    Calibration.FX1 = Int32Min;
    Calibration.NudgeX1(-1);
    EXPECT_EQ(Calibration.FX1, Int32Max);
    Calibration.FX2 = Int32Max;
    Calibration.NudgeX2(+1);
    EXPECT_EQ(Calibration.FX2, Int32Min);
    EXPECT_EQ(Calibration.FX1, Int32Max);
}

// A pair of marks and whether Recompute, with a reference of 0, must raise EZeroDivide (true) or
// EInvalidOp (false).
struct TFailingRecompute {
    std::int32_t X1, X2;
    bool ZeroDivide;
};

void PrintTo(const TFailingRecompute &ARow, std::ostream *AStream) {
    *AStream << "X1 " << ARow.X1 << ", X2 " << ARow.X2;
}

class RecomputeWithoutReference : public testing::TestWithParam<TFailingRecompute> {};

// With a reference of 0, any nonzero point product is a division by zero, and a zero product is
// 0/0, an invalid operation. Either way every field must keep its value, so a failed Recompute
// changes nothing.
TEST_P(RecomputeWithoutReference, FailsAndChangesNothing) {
    TCalibration Calibration;
    Calibration.FX1 = GetParam().X1;
    Calibration.FX2 = GetParam().X2;
    Calibration.FButtonMils = 0;
    Calibration.FBitmapDpi = 1234;
    Calibration.FPrinterDpi = 600;
    Calibration.StatusText = "old status";
    const std::string Expected = GetParam().ZeroDivide ? "Floating point division by zero"
                                                       : "Invalid floating point operation";
    try {
        Calibration.Recompute();
        FAIL() << "recompute with reference 0 succeeded";
    } catch (const EZeroDivide &Error) {
        EXPECT_TRUE(GetParam().ZeroDivide);
        EXPECT_EQ(Error.what(), Expected);
    } catch (const EInvalidOp &Error) {
        EXPECT_FALSE(GetParam().ZeroDivide);
        EXPECT_EQ(Error.what(), Expected);
    }
    EXPECT_EQ(Calibration.FX1, GetParam().X1);
    EXPECT_EQ(Calibration.FX2, GetParam().X2);
    EXPECT_EQ(Calibration.FBitmapDpi, 1234);
    EXPECT_EQ(Calibration.FButtonMils, 0);
    EXPECT_EQ(Calibration.FPrinterDpi, 600);
    EXPECT_EQ(Calibration.StatusText, "old status");
}

// 536870912 (2^29) points times 1000 wrap to exactly 0.
INSTANTIATE_TEST_SUITE_P(
    Marks, RecomputeWithoutReference,
    testing::Values(TFailingRecompute{100, 400, true}, TFailingRecompute{400, 100, true},
                    TFailingRecompute{0, 1, true}, TFailingRecompute{250, 250, false},
                    TFailingRecompute{0, 0, false}, TFailingRecompute{0, 536870912, false}));

struct TRoundingCase {
    std::int32_t X1, X2, Mils, Dpi;
};

void PrintTo(const TRoundingCase &ARow, std::ostream *AStream) {
    *AStream << "X1 " << ARow.X1 << ", X2 " << ARow.X2 << ", " << ARow.Mils << " mils";
}

class RecomputeRounding : public testing::TestWithParam<TRoundingCase> {};

TEST_P(RecomputeRounding, RoundsHalfToEvenAndWraps) {
    TCalibration Calibration;
    Calibration.FX1 = GetParam().X1;
    Calibration.FX2 = GetParam().X2;
    Calibration.FButtonMils = GetParam().Mils;
    Calibration.Recompute();
    EXPECT_EQ(Calibration.FBitmapDpi, GetParam().Dpi);
}

// A negative reference flips the sign as reversed marks do: 300 points over −300 mils give −1000.
// Equal marks give 0 whatever the reference. One point over Int32Max mils is 1000 / 2147483647, so
// it rounds to 0.
INSTANTIATE_TEST_SUITE_P(
    Edges, RecomputeRounding,
    testing::Values(TRoundingCase{100, 400, 300, 1000}, TRoundingCase{0, 1, 300, 3},
                    TRoundingCase{0, 2, 300, 7},   // 6.67
                    TRoundingCase{0, 5, 2000, 2},  // 2.5
                    TRoundingCase{0, 7, 2000, 4},  // 3.5
                    TRoundingCase{0, 3, 2000, 2},  // 1.5
                    TRoundingCase{0, 1, 2000, 0},  // 0.5
                    TRoundingCase{1, 0, 2000, 0},  // -0.5
                    TRoundingCase{5, 0, 2000, -2}, // -2.5
                    TRoundingCase{7, 0, 2000, -4}, // -3.5
                    TRoundingCase{400, 100, 300, -1000}, TRoundingCase{100, 400, -300, -1000},
                    TRoundingCase{50, 50, 7, 0}, TRoundingCase{50, 50, -7, 0},
                    TRoundingCase{0, 1, Int32Max, 0},
                    // (2147484 x 1000) wraps to -2147483296.
                    TRoundingCase{0, 2147484, 1, -2147483296},
                    // The difference itself wraps: Int32Max - (-1) = Int32Min.
                    TRoundingCase{-1, Int32Max, 1, 0},
                    // 2^28 points x 1000 wrap to -2^31; -2^31 / -1 = 2^31 wraps to -2^31.
                    TRoundingCase{0, 268435456, -1, Int32Min},
                    TRoundingCase{0, 268435456, 1, Int32Min},
                    TRoundingCase{0, 268435456, 2, -1073741824}));

// The nearest integer of the double-precision quotient, ties to even, wrapped to 32 bits:
// an independent formulation that is exact for every pair of 32-bit inputs.
std::int32_t ReferenceDpi(std::int32_t AX1, std::int32_t AX2, std::int32_t AMils) {
    // Subtracting in 64 bits and then narrowing reproduces the 32-bit wrap without signed
    // overflow.
    const auto Points = static_cast<std::int32_t>(static_cast<std::int64_t>(AX2) - AX1);
    // The product is narrowed the same way, so 2^28 points × 1000 become −2^31.
    const auto Product = static_cast<std::int32_t>(static_cast<std::int64_t>(Points) * 1000);
    // Every 32-bit integer is exact in a double, so this single division is the only rounding
    // before the nearest integer.
    const double Quotient = static_cast<double>(Product) / static_cast<double>(AMils);
    // nearbyint rounds ties to even in the default rounding mode. The result can reach 2^31
    // (Int32Min / −1), which fits in 64 bits. The unsigned 32-bit step wraps it to Int32Min.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::int64_t>(std::nearbyint(Quotient))));
}

// The fixed seed makes every run draw the same cases. Even passes draw marks from the whole 32-bit
// range, odd ones from ±4000. Every third draws the reference from the whole range as well. A
// reference of 0 is skipped because Recompute throws there. ASSERT stops at the first mismatch and
// prints its three inputs.
TEST(Recompute, AgreesWithTheDoubleQuotientOverTheWhole32BitRange) {
    std::mt19937 Random(20261210);
    std::uniform_int_distribution<std::int32_t> Any(Int32Min, Int32Max);
    std::uniform_int_distribution<std::int32_t> Small(-4000, 4000);
    TCalibration Calibration;
    for (int I = 0; I < 200000; ++I) {
        const bool Wide = I % 2 == 0;
        Calibration.FX1 = Wide ? Any(Random) : Small(Random);
        Calibration.FX2 = Wide ? Any(Random) : Small(Random);
        Calibration.FButtonMils = I % 3 == 0 ? Any(Random) : Small(Random);
        if (Calibration.FButtonMils == 0)
            continue;
        Calibration.Recompute();
        ASSERT_EQ(Calibration.FBitmapDpi,
                  ReferenceDpi(Calibration.FX1, Calibration.FX2, Calibration.FButtonMils))
            << Calibration.FX1 << " " << Calibration.FX2 << " " << Calibration.FButtonMils;
    }
}

// MarkerLeft adds its two arguments and wraps: Int32Max + 1 gives Int32Min. MarkerTop is the first
// two summed minus half the third, truncated: 0 + 100 − 65/2 = 100 − 32 = 68, and −(−65/2) = 32.
// Int32Min − 1 wraps to Int32Max.
TEST(MarkerGeometry, PlacesTheLineAtTheColumnAndAboveTheClick) {
    EXPECT_EQ(MarkerLeft(10, 100), 110);
    EXPECT_EQ(MarkerLeft(-250, 100), -150);
    EXPECT_EQ(MarkerLeft(Int32Max, 1), Int32Min);
    EXPECT_EQ(MarkerTop(0, 100, 65), 68);
    EXPECT_EQ(MarkerTop(-40, 100, 65), 28);
    EXPECT_EQ(MarkerTop(0, 0, 64), -32);
    EXPECT_EQ(MarkerTop(0, 0, -65), 32); // division truncates toward zero
    EXPECT_EQ(MarkerTop(0, 0, -3), 1);
    EXPECT_EQ(MarkerTop(Int32Min, 0, 2), Int32Max);
}

// Thousandths of a pixel round to the nearest column with ties to even: 100'500 gives 100 and
// 101'500 gives 102. A nonzero value that would round to 0 goes away from zero instead. So 300 and
// 500 both give 1, and a set mark never lands on the unset column 0.
TEST(WholeColumn, RoundsHalfToEvenButNeverUnsetsAMark) {
    const std::pair<std::int64_t, std::int32_t> Cases[] = {
        {100'000, 100}, {100'499, 100}, {100'500, 100}, {101'500, 102}, {100'501, 101},
        {-2'500, -2},   {300, 1},       {-300, -1},     {500, 1},       {-500, -1},
        {0, 0},         {1, 1},         {-1, -1},
    };
    for (const auto &[Milli, Column] : Cases)
        EXPECT_EQ(WholeColumn(Milli), Column) << Milli;
}

// Each value prints with exactly three decimals and reads back to itself, across the whole 32-bit
// column range.
TEST(MilliText, WritesAndReadsThousandthsOfAPixel) {
    const std::pair<std::int64_t, std::string> Cases[] = {{1'234'500, "1234.500"},
                                                          {-250, "-0.250"},
                                                          {0, "0.000"},
                                                          {7, "0.007"},
                                                          {2'147'483'647'000, "2147483647.000"},
                                                          {-2'147'483'648'000, "-2147483648.000"}};
    for (const auto &[Milli, Text] : Cases) {
        EXPECT_EQ(MilliText(Milli), Text);
        EXPECT_EQ(ParseMilliText(Text), Milli) << Text;
    }
    // Fewer decimals are accepted and padded: "12.5" reads as 12'500.
    EXPECT_EQ(ParseMilliText("12.5"), 12'500);
    EXPECT_EQ(ParseMilliText("12"), 12'000);
    // Refused: no leading digit, more than three decimals, a comma, spaces, or a whole part
    // outside 32 bits. Refusal is an empty result, not an exception.
    for (const char *Refused : {"", "-", ".5", "1.2345", "1,5", " 1", "1 ", "2147483648.000",
                                "-2147483649.000", "99999999999999999999"})
        EXPECT_FALSE(ParseMilliText(Refused)) << Refused;
}

// MarkExact takes thousandths of a pixel and stores the nearest column too: 100'250 gives 100 and
// 389'750 gives 390. The whole columns give 290 points, and 290000 / 300 = 966.67, shown as 967.
TEST(ExactMarks, KeepTheirFractionThroughNudgesAndGiveTheExactResolution) {
    TCalibration Calibration;
    Calibration.ChooseReference(300);
    EXPECT_EQ(Calibration.MarkExact(100'250), msFirst);
    EXPECT_EQ(Calibration.FX1, 100);
    EXPECT_EQ(Calibration.StatusText, "X1 = 100 , mark x2");
    EXPECT_EQ(Calibration.MarkExact(389'750), msSecond);
    EXPECT_EQ(Calibration.FX2, 390);
    Calibration.Recompute();
    // The whole figures are the ones the status line always showed.
    EXPECT_EQ(Calibration.StatusText, "X1 = 100 , X2 = 390 , 300 mils = 290 points ,  dpi = 967");
    // The resolution keeps the whole dpi, the exact distance in thousandths (389'750 − 100'250)
    // and the reference in picometres.
    EXPECT_EQ(Calibration.FResolution, TBitmapResolution(967, 289'500, 300 * PicometresPerMil));
    // 289.5 pixels over 0.3 inch is 965 px/in exactly; it differs from the whole 967, so the
    // resolution counts as fractional.
    EXPECT_DOUBLE_EQ(Calibration.FResolution.PixelsPerInch(), 965.0);
    EXPECT_TRUE(Calibration.FResolution.IsFractional());

    // A nudge moves the exact mark by whole pixels and keeps its fraction.
    Calibration.NudgeX2(+1);
    EXPECT_EQ(Calibration.ExactX2(), 390'750);
    EXPECT_EQ(Calibration.FX2, 391);
    Calibration.NudgeX1(-1);
    EXPECT_EQ(Calibration.ExactX1(), 99'250);
    EXPECT_EQ(Calibration.FX1, 99);
}

// MarkExact(300) is 0.3 pixel, so X1 becomes 1, away from zero.
TEST(ExactMarks, ANudgeThroughColumnZeroKeepsAFractionalMarkSet) {
    TCalibration Calibration;
    Calibration.MarkExact(300);
    EXPECT_EQ(Calibration.FX1, 1);
    // From 0.3 the nudge gives −0.7 pixel, whose column is −1, so the mark stays set.
    Calibration.NudgeX1(-1);
    EXPECT_EQ(Calibration.ExactX1(), -700);
    EXPECT_EQ(Calibration.FX1, -1) << "a mark at -0.7 is set";
    // A mark on a whole column still becomes unset at 0, and wraps.
    Calibration.FX2 = 1;
    Calibration.NudgeX2(-1);
    EXPECT_EQ(Calibration.FX2, 0);
    Calibration.FX2 = Int32Max;
    Calibration.NudgeX2(+1);
    EXPECT_EQ(Calibration.FX2, Int32Min);
}

// The main window may write a column on its own, as from a calibration file read back: the mark
// then stands on that column with a whole pixel's uncertainty, and the strip shows nothing of a
// mark made before, nor of one that Reset forgot.
TEST(ExactMarks, AColumnWrittenOnItsOwnCarriesNothingOfAnEarlierMark) {
    // Writing the columns and recomputing skips MarkExact, as reading a calibration file would.
    const auto Written = [](TCalibration &ACalibration) {
        ACalibration.FX1 = 100;
        ACalibration.FX2 = 400;
        ACalibration.Recompute();
        return ExactStatusText(ACalibration);
    };
    TCalibration Fresh;
    Fresh.ChooseReference(300);
    const std::string Plain = Written(Fresh);
    // The 0.47 % matches √(1² + 1²) / 300: a pixel on each written mark over 300 pixels. '\r'
    // separates the figures from the advice.
    ASSERT_EQ(Plain, "Reference 300 mil (7.620 mm) , X1 = 100.000 , X2 = 400.000 , resolution "
                     "1000.00 px/in \xc2\xb1 0.47 %\ra longer reference would help: the board's "
                     "width, or a row of pads");
    // Three histories that leave exact marks behind (between other columns, or cleared by
    // ClearMarks). None may show in the strip once the columns are written directly.
    const struct {
        const char *Before;
        std::function<void(TCalibration &)> Mark;
    } Cases[] = {
        {"snapped between other columns",
         [](TCalibration &A) {
             A.MarkExact(150'250, 40);
             A.MarkExact(450'250, 40);
         }},
        {"snapped between the same columns, then Reset",
         [](TCalibration &A) {
             A.MarkExact(100'250, 40);
             A.MarkExact(400'250, 40);
             A.ClearMarks();
         }},
        {"snapped on the same columns, then Reset",
         [](TCalibration &A) {
             A.MarkExact(100'000, 40);
             A.MarkExact(400'000, 40);
             A.ClearMarks();
         }},
    };
    for (const auto &Case : Cases) {
        TCalibration Calibration;
        Calibration.ChooseReference(300);
        Case.Mark(Calibration);
        EXPECT_EQ(Written(Calibration), Plain) << Case.Before;
    }
    // The column the mark was made on keeps its fraction.
    TCalibration Calibration;
    Calibration.ChooseReference(300);
    Calibration.MarkExact(100'250, 40);
    // Writing the column that the exact mark already rounds to keeps that mark, its fraction and
    // all.
    Calibration.FX1 = 100;
    EXPECT_EQ(Calibration.MarkX1(), TExactMark(100'250, 40));
}

// FButtonMils written on its own outranks FReference, so Reference() follows the 79 mils.
TEST(ExactReference, AReferenceWrittenOnItsOwnOutranksAStaleTypedLength) {
    TCalibration Calibration;
    Calibration.FButtonMils = 79;
    Calibration.FReference = MilsLength(300);
    EXPECT_EQ(Calibration.Reference(), MilsLength(79));
}

// The earlier calibration used the default 100 mils: 300 × 1000 / 100 = 3000 dpi, which survives
// the new reference choice.
TEST(ExactReference, ATypedLengthActsAsAReferenceChoiceWithItsWholeMils) {
    TCalibration Calibration;
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(400);
    Calibration.Recompute();
    const TLength TwoMillimetres = {2 * PicometresPerMillimetre, luMillimetre, 0};
    Calibration.ChooseReferenceLength(TwoMillimetres);
    EXPECT_EQ(Calibration.FX1, 0);
    EXPECT_EQ(Calibration.FX2, 0);
    // 2 mm is 78.74 mil, so the whole figure becomes 79.
    EXPECT_EQ(Calibration.FButtonMils, 79);
    EXPECT_EQ(Calibration.StatusText, "Mark X1");
    EXPECT_EQ(Calibration.FBitmapDpi, 3000) << "the last resolution stays until the next";
    EXPECT_EQ(Calibration.Reference(), TwoMillimetres);
    Calibration.MarkColumn(10);
    Calibration.MarkColumn(110);
    Calibration.Recompute();
    // 100 px over 2 mm is 1270 px/in exactly; the whole figure divides by 79 mils.
    EXPECT_EQ(Calibration.FBitmapDpi, 1266);
    // The exact resolution uses the millimetre length: 100 px / (2 / 25.4 in) = 1270.
    EXPECT_DOUBLE_EQ(Calibration.FResolution.PixelsPerInch(), 1270.0);
    // Two clicks on whole columns over 2 mm: half a pixel each in 100 px.
    EXPECT_EQ(ExactStatusText(Calibration),
              "Reference 2 mm (78.740 mil) , X1 = 10.000 , X2 = 110.000 , resolution 1270.00 "
              "px/in ± 1.4 %\ra longer reference would help: the board's width, or a row of pads");
    // ClearMarks resets the exact resolution to its default but keeps the chosen length.
    Calibration.ClearMarks();
    EXPECT_EQ(Calibration.FResolution, TBitmapResolution());
    EXPECT_EQ(Calibration.Reference(), TwoMillimetres);
    EXPECT_EQ(ExactStatusText(Calibration), "Reference 2 mm (78.740 mil)");
    // A reference of 0 mils replaces the reference text entirely.
    Calibration.FButtonMils = 0;
    EXPECT_EQ(ExactStatusText(Calibration), "No reference chosen")
        << "a capture opened without one";
}

TEST(ExactResolution, WholeMarksAndMilsGiveTheWholeDpisOwnRatio) {
    // A calibration of whole marks and whole mils is whole exactly when its dpi has no remainder.
    const std::tuple<std::int32_t, std::int32_t, std::int32_t, bool> Cases[] = {
        {100, 400, 300, false}, {100, 389, 300, true}, {0, 5, 2000, true},
        {400, 100, 300, false}, {7, 7, 300, false},    {Int32Min, Int32Max, 1, false}};
    for (const auto &[X1, X2, Mils, Fractional] : Cases) {
        TCalibration Calibration;
        Calibration.FX1 = X1;
        Calibration.FX2 = X2;
        Calibration.FButtonMils = Mils;
        Calibration.Recompute();
        EXPECT_EQ(Calibration.FResolution.IsFractional(), Fractional) << X1 << " " << X2;
    }
}

// Zero and negative references both refuse to mark, leaving the marks unset and the same status.
TEST(MarkColumn, MarksNothingWithoutAReferenceInForce) {
    for (const std::int32_t Mils : {0, -300}) {
        TCalibration Calibration;
        Calibration.FButtonMils = Mils;
        EXPECT_EQ(Calibration.MarkColumn(100), msNoReference) << Mils;
        EXPECT_EQ(Calibration.FX1, 0);
        EXPECT_EQ(Calibration.StatusText, "Choose a reference distance first");
        // A first mark read from a file without a reference: the second is refused too.
        Calibration.FX1 = 100;
        EXPECT_EQ(Calibration.MarkColumn(400), msNoReference);
        EXPECT_EQ(Calibration.FX2, 0);
        // Unlike Recompute, UpdateFigures does not throw when the reference is 0; it reports that
        // a reference is missing.
        EXPECT_NO_THROW(Calibration.UpdateFigures());
        EXPECT_EQ(Calibration.StatusText, "Choose a reference distance first");
        EXPECT_FALSE(Calibration.ResolutionInForce());
    }
}

// No figure the marks do not yet give: a half-marked calibration says which mark is next.
TEST(UpdateFigures, RecomputesOnlyOnceTheSecondMarkIsSet) {
    // SetStored takes the marks in thousandths of a pixel, the whole mils and the reference
    // length. The dpi starts at 77 so each case shows whether UpdateFigures rewrote it.
    const struct {
        std::int32_t X1, X2, Mils;
        std::string Status;
        std::int32_t Dpi;
    } Cases[] = {
        {0, 0, 300, "Mark X1", 0},
        {101, 0, 300, "X1 = 101 , mark x2", 0},
        {100, 400, 0, "Choose a reference distance first", 0},
        {100, 400, 300, "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000", 1000},
        // A first mark nudged to column 0 is a real column.
        {0, 250, 500, "X1 = 0 , X2 = 250 , 500 mils = 250 points ,  dpi = 500", 500},
    };
    // Without a second mark the dpi is reset to 0 and the status names the next mark. The {0, 250}
    // row is computed: with X2 set, X1 at column 0 counts as real here, unlike in MarkColumn.
    for (const auto &Case : Cases) {
        TCalibration Calibration;
        Calibration.FBitmapDpi = 77;
        Calibration.SetStored(Case.X1 * MilliPerPixel, Case.X2 * MilliPerPixel, Case.Mils,
                              MilsLength(Case.Mils));
        Calibration.UpdateFigures();
        EXPECT_EQ(Calibration.StatusText, Case.Status);
        EXPECT_EQ(Calibration.FBitmapDpi, Case.Dpi) << Case.Status;
        EXPECT_EQ(Calibration.ResolutionInForce().has_value(), Case.Dpi != 0) << Case.Status;
    }
}

// The resolution Print uses: only the one the marks and the reference in force produced.
TEST(ResolutionInForce, IsTheDistanceOfTheMarksInForce) {
    // Sets the reference, marks two columns and recomputes: the full path to a resolution in
    // force.
    const auto Calibrated = [](std::int32_t AX1, std::int32_t AX2) {
        TCalibration Calibration;
        Calibration.ChooseReference(300);
        Calibration.MarkColumn(AX1);
        Calibration.MarkColumn(AX2);
        Calibration.Recompute();
        return Calibration;
    };
    const TBitmapResolution LeftToRight(1000, 300'000, 300 * PicometresPerMil);
    EXPECT_EQ(Calibrated(100, 400).ResolutionInForce(), LeftToRight);
    TCalibration RightToLeft = Calibrated(400, 100);
    EXPECT_EQ(RightToLeft.FBitmapDpi, -1000) << "the status line keeps its signed figures";
    // The status line keeps the sign, but the resolution in force is the same positive one for
    // marks either way round.
    EXPECT_EQ(RightToLeft.ResolutionInForce(), LeftToRight);
    std::string Strip = ExactStatusText(Calibrated(100, 400));
    const std::string Marks = "X1 = 100.000 , X2 = 400.000";
    ASSERT_NE(Strip.find(Marks), std::string::npos);
    // Only the marks' order may differ between the two strips; resolution and uncertainty must
    // match exactly.
    Strip.replace(Strip.find(Marks), Marks.size(), "X1 = 400.000 , X2 = 100.000");
    EXPECT_EQ(ExactStatusText(RightToLeft), Strip) << "the same resolution and uncertainty";
    EXPECT_FALSE(Calibrated(250, 250).ResolutionInForce()) << "marks on one column";

    TCalibration Calibration = Calibrated(100, 400);
    Calibration.NudgeX2(+1);
    // A moved mark withdraws the resolution until Recompute runs again.
    EXPECT_FALSE(Calibration.ResolutionInForce()) << "not recomputed for the moved mark";
    Calibration.Recompute();
    EXPECT_EQ(Calibration.ResolutionInForce()->WholeDpi, 1003);
    // A new reference withdraws the resolution and clears the marks, yet the old whole dpi stays
    // on display.
    Calibration.ChooseReference(200);
    EXPECT_FALSE(Calibration.ResolutionInForce()) << "re-marking";
    EXPECT_EQ(Calibration.FBitmapDpi, 1003);
    EXPECT_EQ(ExactStatusText(Calibration), "Reference 200 mil (5.080 mm)");
    Calibration = Calibrated(100, 400);
    Calibration.ClearMarks();
    EXPECT_FALSE(Calibration.ResolutionInForce()) << "after Reset";
    Calibration = Calibrated(100, 400);
    // Changing the mils directly leaves a resolution measured against another reference, so none
    // is in force.
    Calibration.FButtonMils = 200;
    EXPECT_FALSE(Calibration.ResolutionInForce()) << "another reference than the one measured";
}

// The second argument marks the calibration as unsaved. A marker is shown for each set mark, and
// printing is enabled only with a resolution in force.
TEST(CalibrationView, ShowsMarkersForSetMarksAndPrintOnlyWithAResolution) {
    TCalibration Calibration;
    Calibration.ChooseReference(300);
    EXPECT_EQ(CalibrationView(Calibration, false),
              (TCalibrationView{"Mark X1", "Reference 300 mil (7.620 mm)", false, false, false}));
    Calibration.MarkColumn(100);
    EXPECT_EQ(CalibrationView(Calibration, false),
              (TCalibrationView{"X1 = 100 , mark x2", "Reference 300 mil (7.620 mm) , X1 = 100.000",
                                true, false, false}));
    Calibration.MarkColumn(400);
    Calibration.Recompute();
    const TCalibrationView Saved = CalibrationView(Calibration, false);
    EXPECT_TRUE(Saved.FirstMarkerShown && Saved.SecondMarkerShown && Saved.PrintEnabled);
    // Not saved: the strip says so on the figures' line, before any advice.
    const TCalibrationView Unsaved = CalibrationView(Calibration, true);
    std::string Expected = Saved.Strip;
    // The unsaved note goes at the end of the figures' line, just before the advice after '\r'.
    Expected.insert(Expected.find('\r'), " , not saved: in force until the window closes");
    EXPECT_EQ(Unsaved.Strip, Expected);
    EXPECT_TRUE(Unsaved.PrintEnabled);
}

} // namespace

namespace {

// A 2000 mil reference is two inches. The fit's ends replace the clicked columns, and its First
// column of 100.2504 is held as 100'250 thousandths.
TEST(RowFitCalibration, TheRowsLengthAndUncertaintyMakeTheResolution) {
    TCalibration Calibration;
    Calibration.ChooseReference(2000);
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(293);
    TRowFit Fit;
    Fit.First = {100.2504, 50.5};
    // The last pad lies 0.7° down from the first, so the row's length is longer than its run
    // across.
    Fit.Last = {292.75, 50.5 + 192.5 * std::tan(0.7 * std::numbers::pi / 180)};
    Fit.Pitches = 20;
    Fit.Fitted = 21;
    Fit.LargestResidual = 0.083;
    // A Length of 0 checks that the length comes from the ends, not from this field.
    Fit.Length = 0; // recomputed from the ends as held
    Fit.LengthUncertainty = 0.07;
    Calibration.ApplyRowFit(Fit);
    EXPECT_EQ(Calibration.ExactX1(), 100'250);
    EXPECT_EQ(Calibration.ExactX2(), 292'750);
    Calibration.Recompute();
    // Along the turned row, not across: 192.5 / cos 0.7 degrees over two inches.
    const double Along = 192.5 / std::cos(0.7 * std::numbers::pi / 180);
    EXPECT_NEAR(Calibration.FResolution.PixelsPerInch(), Along / 2, 0.0005);
    const auto Estimate = Calibration.Estimate();
    ASSERT_TRUE(Estimate);
    // The marks' share of the uncertainty is the fit's length uncertainty relative to the row's
    // length.
    EXPECT_NEAR(Estimate->MarksPart, 0.07 / Along, 1e-5);
    EXPECT_EQ(ExactStatusText(Calibration),
              "Reference 2000 mil (50.800 mm) , X1 = 100.250 , X2 = 292.750 , resolution "
              "96.26 px/in ± 0.072 % , 21 pads fitted, largest residual 0.08 px ; skew 0.70°, "
              "turned back in print");
    // The legacy status line keeps its whole columns.
    EXPECT_EQ(Calibration.StatusText, "X1 = 100 , X2 = 293 , 2000 mils = 193 points ,  dpi = 96");

    // A mark moved by hand is no longer the fit's: the distance is the marks' again.
    Calibration.NudgeX2(+1);
    EXPECT_FALSE(Calibration.FAcrossFit);
    Calibration.Recompute();
    // After the nudge X2 is 293.75, so the marks span 193.5 pixels across, divided by two inches.
    EXPECT_NEAR(Calibration.FResolution.PixelsPerInch(), 193.5 / 2, 1e-9);
}

TEST(RowFitCalibration, LeftOutPadsAreCountedAndEveryNewMarkingDropsTheFit) {
    TRowFit Fit;
    Fit.First = {10, 10};
    Fit.Last = {110, 10};
    Fit.Pitches = 10;
    Fit.Fitted = 9;
    Fit.LeftOut = 2;
    Fit.LargestResidual = 0.125;
    Fit.Length = 100;
    Fit.LengthUncertainty = 0.05;
    // A residual of 0.125 prints as 0.12. Pads left out are added at the end only when there are
    // any.
    EXPECT_EQ(RowFitText(Fit), "9 pads fitted, largest residual 0.12 px, 2 left out");
    TCalibration Calibration;
    // The fit is applied again before each action. Choosing a reference, clearing, nudging and
    // storing marks directly each drop it.
    for (const auto &Forget : std::vector<std::function<void(TCalibration &)>>{
             [](TCalibration &A) { A.ChooseReference(100); },
             [](TCalibration &A) { A.ClearMarks(); }, [](TCalibration &A) { A.NudgeX1(-1); },
             [](TCalibration &A) { A.SetStored(10'000, 110'000, 100, MilsLength(100)); }}) {
        Calibration.ApplyRowFit(Fit);
        ASSERT_TRUE(Calibration.FAcrossFit);
        Forget(Calibration);
        EXPECT_FALSE(Calibration.FAcrossFit);
    }
}

} // namespace
