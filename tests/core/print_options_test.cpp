// SPDX-License-Identifier: MIT
#include "core/print_options.h"

#include "core/ini_file.h"
#include "core/settings_files.h"
#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

// Options in failure messages as their file texts.
void PrintTo(const TPrintOptions &AOptions, std::ostream *AStream) {
    // Each text is followed by one blank, so a failing comparison shows the options in the order
    // PrintOptionsToTexts writes them: mirror, negative, the two scales, then artwork, widthdots
    // and drill.
    for (const std::string &Text : PrintOptionsToTexts(AOptions))
        *AStream << Text << ' ';
}

namespace {

// Compares coordinate by coordinate, so a failure names the one side that differs, and no equality
// operator on TPrintRect is needed.
void ExpectRect(const TPrintRect &AGot, const TPrintRect &AWant) {
    EXPECT_EQ(AGot.Left, AWant.Left);
    EXPECT_EQ(AGot.Top, AWant.Top);
    EXPECT_EQ(AGot.Right, AWant.Right);
    EXPECT_EQ(AGot.Bottom, AWant.Bottom);
}

// One row of the table below: the rectangle before the options, the options and page orientation
// handed to ApplyPrintOptions, and the rectangle it must return; Name labels the row.
struct TApplyCase {
    const char *Name;
    TPrintRect Rect;
    TPrintOptions Options;
    TPageOrientation Orientation;
    TPrintRect Expected;
};

// Prints only the row's name, which is also the generated test's suffix, so failure messages stay
// short.
void PrintTo(const TApplyCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class ApplyPrintOptionsTest : public testing::TestWithParam<TApplyCase> {};

// Each row runs once as Cases/ApplyPrintOptionsTest.GivesTheRectangle/ followed by its Name.
TEST_P(ApplyPrintOptionsTest, GivesTheRectangle) {
    const TApplyCase &Case = GetParam();
    ExpectRect(ApplyPrintOptions(Case.Rect, Case.Options, Case.Orientation), Case.Expected);
}

// The last argument names each instance after its row, so every Name must be unique and made of
// letters, digits and underscores. In Landscape the scales trade axes: 2400 x 101 % = 2424 gives
// 2924, and 1800 x 99 % = 1782 gives 2282. In Wraps, 2147483147 x 105 % rounds to 2254857304, and
// 500 plus that, less 2^32, is -2040109492. Options a row leaves out keep their member defaults,
// so {true} sets only Mirror.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyPrintOptionsTest,
    testing::Values(
        TApplyCase{"Defaults", {500, 500, 2900, 2300}, {}, poPortrait, {500, 500, 2900, 2300}},
        // 2400 x 99 % = 2376, 1800 x 101 % = 1818, about the top-left corner.
        TApplyCase{"Portrait",
                   {500, 500, 2900, 2300},
                   {false, false, 990000, 1010000},
                   poPortrait,
                   {500, 500, 2876, 2318}},
        // Landscape: the picture's width runs along the paper.
        TApplyCase{"Landscape",
                   {500, 500, 2900, 2300},
                   {false, false, 990000, 1010000},
                   poLandscape,
                   {500, 500, 2924, 2282}},
        // Exact halves go to the even neighbour: 1498.5 -> 1498, 2499.5 -> 2500, 500.5 -> 500.
        TApplyCase{"HalvesDown",
                   {500, 500, 2000, 1000},
                   {false, false, 999000, 1001000},
                   poPortrait,
                   {500, 500, 1998, 1000}},
        TApplyCase{"HalfUp",
                   {500, 500, 3000, 3000},
                   {false, false, 999800, 1000000},
                   poPortrait,
                   {500, 500, 3000, 3000}},
        TApplyCase{"Mirror", {500, 500, 2900, 2300}, {true}, poPortrait, {2900, 500, 500, 2300}},
        TApplyCase{"MirrorAfterCorrection",
                   {500, 500, 2900, 2300},
                   {true, false, 990000, 1010000},
                   poPortrait,
                   {2876, 500, 500, 2318}},
        // A reversed rectangle (negative resolution) shrinks towards its corner as well, and a
        // negative half goes to the even neighbour too: -1498.5 -> -1498.
        TApplyCase{"Reversed",
                   {500, 500, -1000, -1900},
                   {false, false, 999000, 990000},
                   poPortrait,
                   {500, 500, -998, -1876}},
        TApplyCase{"ReversedMirrored",
                   {500, 500, -1900, 2300},
                   {true},
                   poPortrait,
                   {-1900, 500, 500, 2300}},
        TApplyCase{"Empty",
                   {500, 500, 500, 500},
                   {true, true, 950000, 1050000},
                   poPortrait,
                   {500, 500, 500, 500}},
        // Far beyond any page the sum wraps in 32 bits, like CalcPrintRect's.
        TApplyCase{"Wraps",
                   {500, 500, 2147483647, 502},
                   {false, false, 1050000, 1000000},
                   poPortrait,
                   {500, 500, -2040109492, 502}}),
    [](const testing::TestParamInfo<TApplyCase> &AInfo) { return AInfo.param.Name; });

// The result is Old x Nominal / Measured, rounded to whole ppm with halves to the even neighbour:
// 1000000 x 150000 / 153600 = 976562.5 gives 976562. The last row, 1000000 x 200000 / 190477 =
// 1049995.54, lands just inside 105 %.
TEST(ComposeCorrection, IsOldTimesNominalOverMeasured) {
    struct TCase {
        std::int32_t Old, Nominal, Measured, Expected;
    };
    for (const TCase &Case : {
             // The third row pins the across line at 150000 µm, since measuring that length gives
             // back the old value; the second row likewise implies 200000 µm along, as 998500 x
             // 200000 / 200400 = 996506.99.
             TCase{1000000, TestLineAcrossUm, 149250, 1005025}, // 1005025.13
             TCase{998500, TestLineAlongUm, 200400, 996507},    // 996506.99
             TCase{1005025, TestLineAcrossUm, 150000, 1005025}, // a second page measures true
             TCase{1000000, TestLineAcrossUm, 153600, 976562},  // 976562.5, to even
             TCase{950049, TestLineAcrossUm, 148000, 962888},   // 962887.5, to even
             TCase{1000000, TestLineAlongUm, 190477, 1049996},
         }) {
        // Accepted() is checked first and the Reason printed, so a refusal shows its text instead
        // of only a wrong Value.
        const TFieldValue Got = ComposeCorrection(Case.Old, Case.Nominal, Case.Measured);
        EXPECT_TRUE(Got.Accepted()) << Got.Reason;
        EXPECT_EQ(Got.Value, Case.Expected) << Case.Old << " " << Case.Measured;
    }
}

TEST(ComposeCorrection, RefusesWhatLeavesTheRange) {
    EXPECT_EQ(ComposeCorrection(1000000, TestLineAcrossUm, 140000).Reason,
              "Gives 107.143 %: outside 95.000 to 105.000 %");
    EXPECT_EQ(ComposeCorrection(1000000, TestLineAlongUm, 210600).Reason,
              "Gives 94.967 %: outside 95.000 to 105.000 %");
    // Already near the edge, a small error pushes it over.
    EXPECT_FALSE(ComposeCorrection(1049000, TestLineAcrossUm, 149000).Accepted());
    // A measured length of 0 is refused with the length field's own reason rather than used as a
    // divisor.
    EXPECT_EQ(ComposeCorrection(1000000, TestLineAcrossUm, 0).Reason, "More than 0 mm");
    // 1 µm gives 1000000 x 150000 / 1 = 150000000000 ppm, far beyond 32 bits, and is still
    // refused, not wrapped into range.
    EXPECT_FALSE(ComposeCorrection(1000000, TestLineAcrossUm, 1).Accepted());
}

// CorrectionText writes ppm as a percentage with three decimals and adds a fourth only when it is
// not zero (998503 gives "99.8503"); each text must parse back to the exact ppm, one ppm being
// 0.0001 %.
TEST(CorrectionText, RoundTrips) {
    struct TCase {
        std::int32_t Ppm;
        const char *Text;
    };
    for (const TCase &Case :
         {TCase{1000000, "100.000"}, TCase{998500, "99.850"}, TCase{950000, "95.000"},
          TCase{1050000, "105.000"}, TCase{1001230, "100.123"}, TCase{998503, "99.8503"}}) {
        EXPECT_EQ(CorrectionText(Case.Ppm), Case.Text);
        const TFieldValue Back = ParseCorrectionText(Case.Text);
        EXPECT_TRUE(Back.Accepted()) << Case.Text << ": " << Back.Reason;
        EXPECT_EQ(Back.Value, Case.Ppm) << Case.Text;
    }
}

// Typed percentages accept a decimal comma, blanks and a "%" around the number, a trailing point,
// a plus sign and leading zeros; "0099.9%" reads as 99.9 %, which is 999000 ppm.
TEST(ParseCorrectionText, TakesTypedPercentages) {
    struct TCase {
        const char *Text;
        std::int32_t Ppm;
    };
    for (const TCase &Case :
         {TCase{"99.85", 998500}, TCase{"99,850", 998500}, TCase{" 99.850 % ", 998500},
          TCase{"100", 1000000}, TCase{"100.", 1000000}, TCase{"95", 950000},
          TCase{"+105", 1050000}, TCase{"0099.9%", 999000}}) {
        const TFieldValue Got = ParseCorrectionText(Case.Text);
        EXPECT_TRUE(Got.Accepted()) << Case.Text << ": " << Got.Reason;
        EXPECT_EQ(Got.Value, Case.Ppm) << Case.Text;
    }
}

// Only blanks and "%" count as empty. Exponents, hexadecimal, a second point or an inner blank are
// "Not a number"; a fifth decimal would need a fraction of a ppm; a number too large for any
// integer gets the range message, not an overflow.
TEST(ParseCorrectionText, RefusesWithAReason) {
    struct TCase {
        const char *Text, *Reason;
    };
    for (const TCase &Case : {
             TCase{"", "Type a percentage"},
             TCase{" % ", "Type a percentage"},
             TCase{"abc", "Not a number"},
             TCase{"99.85.0", "Not a number"},
             TCase{"99.8 5", "Not a number"},
             TCase{"1e2", "Not a number"},
             TCase{".", "Not a number"},
             TCase{"0x64", "Not a number"},
             TCase{"99.85031", "At most four decimals"},
             TCase{"94.9999", "Only 95.000 to 105.000 %"},
             TCase{"105.0001", "Only 95.000 to 105.000 %"},
             TCase{"-100", "Only 95.000 to 105.000 %"},
             TCase{"0", "Only 95.000 to 105.000 %"},
             TCase{"99999999999999999999999", "Only 95.000 to 105.000 %"},
         }) {
        const TFieldValue Got = ParseCorrectionText(Case.Text);
        EXPECT_EQ(Got.Reason, Case.Reason) << '"' << Case.Text << '"';
        // A refusal carries no partial number: Value is 0 whatever the text was.
        EXPECT_EQ(Got.Value, 0) << Case.Text;
    }
}

// Lengths come back in micrometres: "0.001" mm is 1 µm, "5.9 in" is 5.9 x 25400 = 149860 µm, and
// "150.0004" rounds to 150000. A comma followed by exactly three digits is refused as ambiguous,
// while "149,60" and "149,6" read as decimals.
TEST(ParseLengthText, TakesMillimetresAndRefusesTheRest) {
    struct TCase {
        const char *Text;
        std::int32_t Um;
        const char *Reason;
    };
    for (const TCase &Case : {
             TCase{"149.6", 149600, ""},
             TCase{"149,60 mm", 149600, ""},
             TCase{" 200mm", 200000, ""},
             TCase{"0.001", 1, ""},
             TCase{"", 0, "Type the length in mm"},
             TCase{"mm", 0, "Type the length in mm"},
             TCase{"0", 0, "More than 0 mm"},
             TCase{"-150", 0, "More than 0 mm"},
             // The grammar of every length field: other units, rounded to the micrometre.
             TCase{"150.0004", 150000, ""},
             TCase{"15 cm", 150000, ""},
             TCase{"5.9 in", 149860, ""},
             TCase{"149,6\u00a0mm", 149600, ""},
             TCase{"149,600 mm", 0,
                   "\"149,600\" may mean a thousand or one: write 149600 mm or 149.600 mm"},
             TCase{"15O", 0, "\"O\" is not a unit here: use mm, cm, \u00b5m, mil or in"},
             TCase{"99999999999", 0, "Too long"},
         }) {
        const TFieldValue Got = ParseLengthText(Case.Text);
        EXPECT_EQ(Got.Reason, Case.Reason) << '"' << Case.Text << '"';
        EXPECT_EQ(Got.Value, Case.Um) << Case.Text;
    }
}

// The settings-file form is stricter than typed text: no trailing blank, no decimal point, Mirror
// and Negative only as 0 or 1. "$1" and "0x100590" are hexadecimal, the latter 1050000, the top of
// the 950000 to 1050000 range both scales must fall in; 949999 and 1050001 fall back to the
// default.
TEST(PrintOptionsTexts, ReadWithTheFileRules) {
    struct TCase {
        TPrintOptionTexts Texts;
        TPrintOptions Expected;
    };
    for (const TCase &Case : {
             TCase{{"", "", "", ""}, {}},
             TCase{{"1", "1", "998500", "1001500"}, {true, true, 998500, 1001500}},
             // The program's one integer syntax: blanks before, a sign, hexadecimal.
             TCase{{" 1", "$1", "+950000", "0x100590"}, {true, true, 950000, 1050000}},
             // Invalid or out of range: each value is its default on its own.
             TCase{{"2", "-1", "949999", "1050001"}, {}},
             TCase{{"yes", "true", "99.850", "998500 "}, {}},
             TCase{{"1 ", "0", "abc", "998500"}, {false, false, NoCorrection, 998500}},
         }) {
        const TPrintOptions Got = PrintOptionsFromTexts(Case.Texts);
        EXPECT_EQ(Got.Mirror, Case.Expected.Mirror) << Case.Texts[0];
        EXPECT_EQ(Got.Negative, Case.Expected.Negative) << Case.Texts[1];
        EXPECT_EQ(Got.XScale, Case.Expected.XScale) << Case.Texts[2];
        // Each member is compared on its own with the text that fed it, so a failure shows which
        // key was misread.
        EXPECT_EQ(Got.YScale, Case.Expected.YScale) << Case.Texts[3];
    }
}

// A file from before artwork, or a value no version wrote, prints as a colour print does.
TEST(PrintOptionsTexts, ArtworkKeysReadWithTheFileRules) {
    // Texts four to six are artwork, widthdots and drill. Drill names match only in lower case and
    // without blanks. Where artwork reads as off, WidthDots comes back 0 even from a valid "4" or
    // "-4"; with artwork on, "1.5" is not an integer and also gives 0.
    struct TCase {
        std::string Artwork, WidthDots, Drill;
        bool ExpectedArtwork;
        std::int32_t ExpectedDots;
        TDrillMode ExpectedDrill;
    };
    for (const TCase &Case : {
             TCase{"", "", "", false, 0, dmCaptured},
             TCase{"1", "-3", "small", true, -3, dmSmall},
             TCase{"0x1", "+3", "filled", true, 3, dmFilled},
             TCase{"2", "4", "drilled", false, 0, dmCaptured},
             TCase{"yes", "-4", "Small", false, 0, dmCaptured},
             TCase{" 1", "1.5", " filled", true, 0, dmCaptured},
         }) {
        const TPrintOptions Got =
            PrintOptionsFromTexts({"", "", "", "", Case.Artwork, Case.WidthDots, Case.Drill});
        EXPECT_EQ(Got.Artwork, Case.ExpectedArtwork) << Case.Artwork;
        EXPECT_EQ(Got.WidthDots, Case.ExpectedDots) << Case.WidthDots;
        EXPECT_EQ(Got.Drill, Case.ExpectedDrill) << Case.Drill;
    }
}

// All seven texts are written even for default options, which write 1000000 for both scales.
// Reading them back must give options equal under ==, artwork and negative widths included.
TEST(PrintOptionsTexts, WriteWhatReadsBack) {
    const TPrintOptions Options{true, false, 998503, 1050000};
    const TPrintOptionTexts Texts = PrintOptionsToTexts(Options);
    EXPECT_EQ(Texts, (TPrintOptionTexts{"1", "0", "998503", "1050000", "0", "0", "captured"}));
    EXPECT_EQ(PrintOptionsFromTexts(Texts), Options);
    EXPECT_EQ(PrintOptionsToTexts({}),
              (TPrintOptionTexts{"0", "0", "1000000", "1000000", "0", "0", "captured"}));
    for (const TPrintOptions &Artwork :
         {TPrintOptions{false, false, NoCorrection, NoCorrection, true, 3, dmFilled},
          TPrintOptions{false, true, NoCorrection, NoCorrection, true, -3, dmSmall}})
        EXPECT_EQ(PrintOptionsFromTexts(PrintOptionsToTexts(Artwork)), Artwork);
}

// A queue becomes "printer " plus its name and the empty name is the PDF file, so a queue called
// "PDF" stays apart from it; a "]" becomes "/" so it cannot close the section header.
TEST(PrintOptionsSection, NamesTheQueueOrTheFile) {
    EXPECT_EQ(PrintOptionsSection("TavrelPdf"), "printer TavrelPdf");
    EXPECT_EQ(PrintOptionsSection("PDF"), "printer PDF");
    EXPECT_EQ(PrintOptionsSection(""), "pdf file");
    EXPECT_EQ(PrintOptionsSection("lab]2"), "printer lab/2");
}

// Each destination's options come back from the settings file as written, whatever the queue is
// called; a "]" in the section's name would end its header line early.
TEST(PrintOptionsFile, KeepsEveryQueueApart) {
    // All five destinations are written to one file in turn, so each write must keep the sections
    // already there. "lab]2" maps to "printer lab/2" and must not clash with "lab"; "x=1;y" holds
    // "=" and ";", which separate a value and start a comment in a settings line.
    const TTemporaryFolder Folder;
    const std::string File = Folder.File("Tavrel.ini");
    const std::pair<std::string, TPrintOptions> Written[] = {
        {"PDF", {true, false, 998500, 1001000}},
        {"lab]2", {false, true, 1002000, 999000}},
        {"lab", {true, true, 950000, 1050000}},
        {"", {true, false, NoCorrection, NoCorrection}},
        {"x=1;y", {false, false, 990000, 1010000}}};
    for (const auto &[Queue, Options] : Written)
        WritePrintOptions(File, Queue, Options);
    for (const auto &[Queue, Options] : Written)
        EXPECT_EQ(ReadPrintOptions(File, Queue), Options) << '"' << Queue << '"';
    // A queue with no section reads as default options.
    EXPECT_EQ(ReadPrintOptions(File, "absent"), TPrintOptions());
}

// What a hand-edited file gives. Garbage reads as the default key by key, so a section of
// nothing but garbage prints as if it were absent.
TEST(PrintOptionsFile, ReadsEachKeyOrItsDefault) {
    // Content is written byte for byte with CRLF line ends; the "[settings]" row shows that a file
    // lacking the queue's section gives defaults.
    struct TCase {
        const char *Content, *Queue;
        TPrintOptions Expected;
    };
    for (const TCase &Case : {
             TCase{"", "lab", {}},
             TCase{"[settings]\r\nPrinterDPI=600\r\n", "lab", {}},
             TCase{"[printer lab]\r\nmirror=1\r\nnegative=1\r\nxscale=998500\r\n"
                   "yscale=1001500\r\n",
                   "lab",
                   {true, true, 998500, 1001500}},
             // Names without regard to letter case, blanks around "=", quotes, a lone key.
             TCase{"[Printer LAB]\r\n Mirror = 1 \r\nYSCALE=\"990000\"\r\n",
                   "lab",
                   {true, false, NoCorrection, 990000}},
             TCase{"[printer lab]\r\nmirror=yes\r\nnegative=2\r\nxscale=99.85\r\n"
                   "yscale=2000000\r\n",
                   "lab",
                   {}},
             TCase{"[printer lab]\r\nxscale=\r\nyscale=-1000000\r\n\x01\xff=\r\n", "lab", {}},
             // Another destination's section, and the PDF file's own.
             TCase{"[printer lab]\r\nmirror=1\r\n", "lab2", {}},
             TCase{"[printer lab]\r\nmirror=1\r\n[pdf file]\r\nnegative=1\r\n",
                   "",
                   {false, true, NoCorrection, NoCorrection}},
         }) {
        const TTemporaryFolder Folder;
        // An empty Content writes no file at all, so the first row reads a settings file that does
        // not exist.
        if (*Case.Content)
            WriteBytes(Folder.File("Tavrel.ini"), Case.Content);
        EXPECT_EQ(ReadPrintOptions(Folder.File("Tavrel.ini"), Case.Queue), Case.Expected)
            << Case.Content;
        // Afterwards the folder holds exactly what the test wrote: reading neither creates the
        // file nor leaves any other file beside it.
        EXPECT_EQ(Folder.Listing(), *Case.Content ? "Tavrel.ini" : "") << "reading creates nothing";
    }
}

// The existing "xscale=1" is replaced where it stands, before the unknown "note" key, which
// survives; keys the section lacked are appended to it in the order mirror, negative, yscale,
// artwork, widthdots, drill. The comment line and other sections stay, and the absent PDF file
// section is added at the end with all seven keys.
TEST(PrintOptionsFile, WritesItsSectionInOneUpdateAndKeepsTheRest) {
    const TTemporaryFolder Folder;
    const std::string File = Folder.File("Tavrel.ini");
    WriteBytes(File, "; mine\r\n[settings]\r\nPrinterDPI=1200\r\n[printer lab]\r\n"
                     "xscale=1\r\nnote=kept\r\n");
    // A NoCorrection yscale is written as 1000000.
    WritePrintOptions(File, "lab", {true, false, 998500, NoCorrection});
    WritePrintOptions(File, "", {false, true, NoCorrection, NoCorrection, true, -2, dmSmall});
    EXPECT_EQ(ReadBytes(File), "; mine\r\n[settings]\r\nPrinterDPI=1200\r\n[printer lab]\r\n"
                               "xscale=998500\r\nnote=kept\r\nmirror=1\r\nnegative=0\r\n"
                               "yscale=1000000\r\nartwork=0\r\nwidthdots=0\r\n"
                               "drill=captured\r\n[pdf file]\r\nmirror=0\r\nnegative=1\r\n"
                               "xscale=1000000\r\nyscale=1000000\r\nartwork=1\r\n"
                               "widthdots=-2\r\ndrill=small\r\n");

    // A file that cannot be written is named in the error and left as it was.
    std::filesystem::create_directory(Folder.File("folder.ini"));
    // A directory under the settings file's name cannot be replaced by a file; the error must be
    // EWriteError, naming the path and the cause.
    try {
        WritePrintOptions(Folder.File("folder.ini"), "lab", {true});
        ADD_FAILURE() << "no error";
    } catch (const EWriteError &Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Unable to write to " + Folder.File("folder.ini") + ": Not a regular file");
    }
}

// An installed program cannot write beside itself: a printer's options then go to the per-user
// file, and what the user has not saved comes from the administrator's defaults, so their
// printer resolution and printer sections still hold. The file beside the program is not read.
TEST(PrintOptionsFile, GoToThePerUserFileOverTheAdministratorsDefaults) {
    // The folders stand for the program's own folder, the user's configuration home and one system
    // configuration folder, the last two found through the XDG variables set below. The root gets
    // mode 0755 and only config is handed to user 61005, so within this tree that user can write
    // only there.
    const TTemporaryFolder Folder;
    std::filesystem::create_directories(Folder.File("program"));
    std::filesystem::create_directories(Folder.File("config"));
    std::filesystem::create_directories(Folder.File("site/Tavrel"));
    const std::string Beside = Folder.File("program/Tavrel.ini");
    const std::string BesideContent =
        "[settings]\r\nPrinterDPI=900\r\n[printer film]\r\nmirror=1\r\n";
    WriteBytes(Beside, BesideContent);
    WriteBytes(Folder.File("site/Tavrel/Tavrel.ini"),
               "[settings]\r\nPrinterDPI=1200\r\n[printer lab]\r\nyscale=1001000\r\n"
               "[printer film]\r\nnegative=1\r\n");
    ::chmod(Folder.File("").c_str(), 0755);
    ::chown(Folder.File("config").c_str(), 61005, 61005);
    // RunAsUser runs the lambda as user and group 61005 and returns its string; an empty result
    // means it could not switch users, and the test is skipped instead of failing.
    const auto Got = RunAsUser(61005, 61005, [&] {
        ::setenv("XDG_CONFIG_HOME", Folder.File("config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", Folder.File("site").c_str(), 1);
        // With no per-user file yet, Before comes from the site file's lab section, and its
        // 1001000 is written back as yscale.
        const TPrintOptions Before = ReadPrintOptions(Beside, "lab");
        WritePrintOptions(Beside, "lab", {true, false, 998500, Before.YScale});
        const TPrintOptions After = ReadPrintOptions(Beside, "lab");
        // Film must show negative=1 from the site file, not mirror=1 from the file beside the
        // program, and the dpi read below must be 1200 rather than 900.
        const TPrintOptions Film = ReadPrintOptions(Beside, "film");
        return std::to_string(Before.YScale) + " " + std::to_string(After.Mirror) + " " +
               std::to_string(After.XScale) + " " + std::to_string(Film.Negative) + " " +
               std::to_string(Film.Mirror) + " " + std::to_string(ReadPrinterDpi(Beside));
    });
    if (!Got)
        GTEST_SKIP() << "needs root to act as another user";
    // In order: Before.YScale, After.Mirror, After.XScale, Film.Negative, Film.Mirror and the
    // printer dpi.
    EXPECT_EQ(*Got, "1001000 1 998500 1 0 1200");
    // The file beside the program is unchanged, and the per-user file holds only the written
    // section, not a copy of the site defaults.
    EXPECT_EQ(ReadBytes(Beside), BesideContent);
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/Tavrel.ini")),
              "[printer lab]\r\nmirror=1\r\nnegative=0\r\nxscale=998500\r\nyscale=1001000\r\n"
              "artwork=0\r\nwidthdots=0\r\ndrill=captured\r\n");
}

TEST(FitVerdict, SaysWhereAndHowMuchIsCutOff) {
    // A4 at 600 dpi with 4.23 mm margins: 4760 x 6814 device pixels.
    const std::int32_t Width = 4760, Height = 6814;
    struct TCase {
        TPrintRect Rect;
        const char *Verdict;
    };
    for (const TCase &Case : {
             TCase{{500, 500, 2900, 2300}, "Fits on A4, portrait"},
             TCase{{2900, 500, 500, 2300}, "Fits on A4, portrait"},
             TCase{{500, 500, 4760, 6814}, "Fits on A4, portrait"},
             // 293 pixels at 600 dpi are 12.403 mm.
             TCase{{500, 500, 5053, 2300},
                   "Does not fit on A4, portrait: 12.4 mm cut off at the right"},
             TCase{{5053, 500, 500, 2300},
                   "Does not fit on A4, portrait: 12.4 mm cut off at the right"},
             TCase{{500, 500, 4761, 7114},
                   "Does not fit on A4, portrait: 0.1 mm cut off at the right, 12.7 mm at the "
                   "bottom"},
             // A reversed rectangle reaches left and up, off the printable area.
             TCase{{500, 500, -1900, -1300},
                   "Does not fit on A4, portrait: 80.4 mm cut off at the left, 55.0 mm at the "
                   "top"},
             // Wholly beyond the right edge: all of its width is cut off.
             TCase{{5000, 500, 5600, 2300},
                   "Does not fit on A4, portrait: 25.4 mm cut off at the right"},
             TCase{{500, 500, 500, 2300}, NothingToPrintMessage},
         }) {
        EXPECT_EQ(FitVerdict(Case.Rect, 600, Width, Height, "A4", poPortrait), Case.Verdict)
            << Case.Rect.Left << " " << Case.Rect.Right;
    }
    // The Letter page is passed as it lies, 6814 x 4760, and the verdict names the orientation in
    // lower case.
    EXPECT_EQ(FitVerdict({500, 500, 2900, 2300}, 600, 6814, 4760, "Letter", poLandscape),
              "Fits on Letter, landscape");
}

// Width and height are taken without sign, so the mirrored rectangle reads 2376 x 1818 px: at 600
// dpi 3.960 x 3.030 in, or 100.584 x 76.962 mm, shown with two decimals in millimetres and three
// in inches.
TEST(PrintedSizeText, GivesMillimetresAndInches) {
    EXPECT_EQ(PrintedSizeText({500, 500, 2900, 2300}, 600), "101.60 x 76.20 mm (4.000 x 3.000 in)");
    EXPECT_EQ(PrintedSizeText({2876, 500, 500, 2318}, 600), "100.58 x 76.96 mm (3.960 x 3.030 in)");
    // An empty rectangle is described as zeros rather than refused.
    EXPECT_EQ(PrintedSizeText({500, 500, 500, 500}, 1200), "0.00 x 0.00 mm (0.000 x 0.000 in)");
}

} // namespace
