// SPDX-License-Identifier: MIT
#include "core/settings_files.h"

#include "core/calibration_view.h"
#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <set>

namespace {

// Marks on whole columns and a reference in whole mils, as every calibration was before marks
// were exact.
TCalibration WholeCalibration(std::int32_t AX1, std::int32_t AX2, std::int32_t AButtonMils) {
    // Fills only the three whole fields. Every other member keeps TCalibration's defaults, so no
    // exact or row keys are set.
    TCalibration Calibration;
    Calibration.FX1 = AX1;
    Calibration.FX2 = AX2;
    Calibration.FButtonMils = AButtonMils;
    return Calibration;
}

// The name is the bitmap path with its last three characters replaced by "ini", whether or not
// they form an extension. So "board.jpeg" becomes "board.jini". A name shorter than three
// characters is replaced whole, but the folder part is kept: "/b" becomes "/ini".
TEST(SettingsFileNames, CalibrationFileReplacesTheLastThreeCharacters) {
    const std::pair<std::string, std::string> Cases[] = {
        {"C:\\pcb\\board.bmp", "C:\\pcb\\board.ini"},
        {"C:\\pcb\\Board.BMP", "C:\\pcb\\Board.ini"},
        {"C:\\pcb\\board.jpeg", "C:\\pcb\\board.jini"},
        {"C:\\pcb\\a.bm", "C:\\pcb\\aini"},
        {"/home/ann/PCB/Board.BMP", "/home/ann/PCB/Board.ini"},
        {"/home/ann/pcb/board", "/home/ann/pcb/boini"},
        {"/boards/short/b", "/boards/short/ini"},
        {"/boards/short/abc", "/boards/short/ini"},
        {"/boards/short/abcd", "/boards/short/aini"},
        {"/b", "/ini"},
        {"abcd", "aini"},
        {"abc", "ini"},
        {"a", "ini"},
        {"", "ini"},
    };
    for (const auto &[BitmapPath, FileName] : Cases)
        EXPECT_EQ(CalibrationFileName(BitmapPath), FileName) << BitmapPath;
}

// The settings file is always named "Tavrel.ini", placed in the folder of the executable's path
// whatever the executable is called. Only '/' separates folders.
TEST(SettingsFileNames, ProgramSettingsLieInTheProgramsFolder) {
    const std::pair<std::string, std::string> Cases[] = {
        {"/usr/bin/tavrel", "/usr/bin/Tavrel.ini"},
        {"/opt/tools/Other.Name", "/opt/tools/Tavrel.ini"},
        {"/tavrel", "/Tavrel.ini"},
        {"tavrel", "Tavrel.ini"},
        {"C:\\Tools\\Tavrel.exe", "Tavrel.ini"}, // a backslash is no folder separator here
    };
    for (const auto &[ExePath, FileName] : Cases)
        EXPECT_EQ(ProgramSettingsFileName(ExePath), FileName) << ExePath;
}

// The content of a calibration file and the three whole values ReadCalibration must return for it.
struct TStoredCase {
    std::string Name, Content;
    std::int32_t X1, X2, ButtonMils;
};

void PrintTo(const TStoredCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class ReadCalibrationFile : public testing::TestWithParam<TStoredCase> {};

// Only the calibration file beside the bitmap exists. The program settings file named here is
// never written.
TEST_P(ReadCalibrationFile, ConvertsOrDefaultsEachKey) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("board.ini"), GetParam().Content);
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    EXPECT_EQ(Stored.X1, GetParam().X1);
    EXPECT_EQ(Stored.X2, GetParam().X2);
    EXPECT_EQ(Stored.ButtonMils, GetParam().ButtonMils);
}

// Section and key names match regardless of case, and spaces around '=' are ignored. Values may
// use 0x or $ hexadecimal and may be quoted. A value with trailing junk, an empty value, or one
// beyond int32 reads as 0. Note that -2147483648 fits and is kept. A key in another section is not
// seen.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadCalibrationFile,
    testing::Values(
        TStoredCase{"Complete", "[settings]\r\nx1=412\r\nx2=1612\r\nbuttonmils=300\r\n", 412, 1612,
                    300},
        TStoredCase{"OtherCase", "[Settings]\r\nX1 = 412\r\n", 412, 0, 0},
        TStoredCase{"Hexadecimal", "[settings]\r\nx1=0x1F\r\nx2=$10\r\n", 31, 16, 0},
        TStoredCase{"StrayCharacters", "[settings]\r\nx1=412abc\r\nbuttonmils=300\r\n", 0, 0, 300},
        TStoredCase{"EmptyValue", "[settings]\r\nx1=\r\nx2=5\r\n", 0, 5, 0},
        TStoredCase{"BeyondInt32", "[settings]\r\nx1=2147483648\r\nx2=-2147483648\r\n", 0,
                    -2147483648, 0},
        TStoredCase{"Negative", "[settings]\r\nx1=-1\r\nbuttonmils=-300\r\n", -1, 0, -300},
        TStoredCase{"Quoted", "[settings]\r\nx1=\"412\"\r\n", 412, 0, 0},
        TStoredCase{"WrongSection", "[calibration]\r\nx1=412\r\n", 0, 0, 0}),
    [](const testing::TestParamInfo<TStoredCase> &AInfo) { return AInfo.param.Name; });

// An empty listing afterwards shows that reading a missing file creates neither that file nor the
// program settings file.
TEST(ReadCalibration, MissingFileReadsZerosAndCreatesNothing) {
    const TTemporaryFolder Folder;
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    EXPECT_EQ(Stored.X1, 0);
    EXPECT_EQ(Stored.X2, 0);
    EXPECT_EQ(Stored.ButtonMils, 0);
    EXPECT_EQ(Folder.Listing(), "");
}

// PrinterDPI falls back to 600 when it is missing, empty or unparsable, yet keeps 0 and negative
// values. Unlike the calibration keys, "$258" is not accepted as hexadecimal here.
TEST(ReadPrinterDpi, ConvertsOrDefaultsTo600) {
    const std::pair<std::string, std::int32_t> Cases[] = {
        {"[settings]\r\nPrinterDPI=1200\r\n", 1200},
        {"[settings]\r\nprinterdpi=300\r\n", 300},
        {"[settings]\r\nPrinterDPI=0\r\n", 0},
        {"[settings]\r\nPrinterDPI=abc\r\n", 600},
        {"[settings]\r\nPrinterDPI=\r\n", 600},
        {"[settings]\r\nOther=1\r\n", 600},
        {"[settings]\r\nPrinterDPI=-5\r\n", -5},
        {"[settings]\r\nPrinterDPI=$258\r\n", 600},
        {"", 600},
    };
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("Tavrel.ini");
    // No file exists yet at this point, so the default must come back.
    EXPECT_EQ(ReadPrinterDpi(FileName), 600);
    for (const auto &[Content, Dpi] : Cases) {
        // The same file is overwritten for each case, so no case depends on the one before it.
        WriteBytes(FileName, Content);
        EXPECT_EQ(ReadPrinterDpi(FileName), Dpi) << Content;
    }
}

// A new file holds the section and the three keys with CRLF line ends. The listing shows no
// temporary file was left behind.
TEST(WriteCalibration, CreatesTheFileWithItsFourLines) {
    const TTemporaryFolder Folder;
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"),
                     WholeCalibration(412, 1612, 300));
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=412\r\nx2=1612\r\nbuttonmils=300\r\n");
    EXPECT_EQ(Folder.Listing(), "board.ini");
}

// A 2 mm reference is about 78.74 mil, so buttonmils is written as 79. Exact marks are kept in
// thousandths: 100'250 becomes x1exact=100.250 next to x1=100.
TEST(WriteCalibration, ExactMarksAndATypedReferenceGoBesideTheWholeKeys) {
    const TTemporaryFolder Folder;
    TCalibration Calibration;
    Calibration.ChooseReferenceLength(*ParseReferenceLength("2 mm").Length);
    Calibration.MarkExact(100'250);
    Calibration.MarkExact(-300);
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    // The whole keys alone are a working calibration for any reader: never 0 for a set mark.
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=100\r\nx2=-1\r\nbuttonmils=79\r\nx1exact=100.250\r\n"
              "x2exact=-0.300\r\nreference=2 mm\r\n");
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    // The Milli fields hold marks in thousandths of a column, read back from the exact keys.
    EXPECT_EQ(Stored.X1Milli, 100'250);
    EXPECT_EQ(Stored.X2Milli, -300);
    EXPECT_EQ(Stored.ButtonMils, 79);
    EXPECT_EQ(Stored.Reference, Calibration.Reference());

    // Back to whole marks and a preset: the file holds what it always held, the exact keys
    // emptied so that they never speak for a later calibration.
    Calibration.ChooseReference(300);
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(400);
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\nx1exact=\r\n"
              "x2exact=\r\nreference=\r\n");
}

// A row of 21 pads fitted between columns 100.25 and 292.75, turned a little.
TRowFit TurnedRow() {
    // The ends are 192.5 px apart across and 2.375 px down. Length is therefore about 192.515, and
    // the angle atan(2.375 / 192.5) is about 0.707°.
    TRowFit Fit;
    Fit.First = {100.25, 50.5};
    Fit.Last = {292.75, 52.875};
    Fit.Pitches = 20;
    Fit.Fitted = 20;
    Fit.LeftOut = 1;
    Fit.LargestResidual = 0.083;
    Fit.Length = std::hypot(192.5, 2.375);
    Fit.LengthUncertainty = 0.0704;
    return Fit;
}

// The whole marks 100 and 293 stay in x1 and x2. The row's ends go into the exact keys and the row
// keys, all rounded to three decimals: an uncertainty of 0.0704 is written as 0.070.
TEST(WriteCalibration, ARowFitKeepsItsEndsAndFigures) {
    const TTemporaryFolder Folder;
    TCalibration Calibration;
    Calibration.ChooseReference(2000);
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(293);
    Calibration.ApplyRowFit(TurnedRow());
    // Recompute runs before the write, so the saved file reflects the fitted resolution.
    Calibration.Recompute();
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=100\r\nx2=293\r\nbuttonmils=2000\r\nx1exact=100.250\r\n"
              "x2exact=292.750\r\nreference=2000 mil\r\nrowx1=100.250\r\nrowy1=50.500\r\n"
              "rowx2=292.750\r\nrowy2=52.875\r\nrowpitches=20\r\nrowfitted=20\r\n"
              "rowresidual=0.083\r\nrowuncertainty=0.070\r\nrowangle=0.707\r\n");

    // Read back, the calibration is the one written: the same resolution and uncertainty.
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    // AcrossFit is present only when the stored row agrees with the whole marks beside it.
    ASSERT_TRUE(Stored.AcrossFit);
    TCalibration Again;
    // RestoreCalibration followed by Recompute must rebuild the same resolution, fit and marks
    // uncertainty as the calibration that was saved.
    RestoreCalibration(Again, Stored);
    Again.Recompute();
    EXPECT_EQ(Again.FResolution, Calibration.FResolution);
    EXPECT_EQ(Again.FAcrossFit, Calibration.FAcrossFit);
    EXPECT_EQ(Again.Estimate()->MarksPart, Calibration.Estimate()->MarksPart);

    // Another program moved x2: the row no longer describes the marks and is not read.
    std::string Moved = ReadBytes(Folder.File("board.ini"));
    // With x2 changed to 300 the row's end at 292.750 no longer matches it, so the row must be
    // dropped on read.
    Moved.replace(Moved.find("x2=293"), 6, "x2=300");
    WriteBytes(Folder.File("board.ini"), Moved);
    EXPECT_FALSE(ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp")).AcrossFit);

    // A later calibration without a row empties its keys.
    Calibration.ChooseReference(300);
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(400);
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    // Every row key is written empty, so a stale row cannot be read as part of this calibration.
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\nx1exact=\r\n"
              "x2exact=\r\nreference=\r\nrowx1=\r\nrowy1=\r\nrowx2=\r\nrowy2=\r\n"
              "rowpitches=\r\nrowfitted=\r\nrowresidual=\r\nrowuncertainty=\r\nrowangle=\r\n");
    EXPECT_FALSE(ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp")).AcrossFit);
}

// A measurement down the board is stored under down* keys. Only its ends, uncertainty and
// reference were set, so pitches, fitted and residual are written as zeros.
TEST(WriteCalibration, AMeasurementDownIsKeptAndReadBack) {
    const TTemporaryFolder Folder;
    TCalibration Calibration;
    Calibration.ChooseReference(2000);
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(293);
    TDownCalibration Down;
    Down.Row.First = {50.25, 20.5};
    Down.Row.Last = {50.5, 215.125};
    Down.Row.LengthUncertainty = 0.71;
    Down.Reference = MilsLength(2000);
    Calibration.SetDown(Down);
    Calibration.Recompute();
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    EXPECT_EQ(ReadBytes(Folder.File("board.ini")),
              "[settings]\r\nx1=100\r\nx2=293\r\nbuttonmils=2000\r\ndownx1=50.250\r\n"
              "downy1=20.500\r\ndownx2=50.500\r\ndowny2=215.125\r\ndownpitches=0\r\n"
              "downfitted=0\r\ndownresidual=0.000\r\ndownuncertainty=0.710\r\n"
              "downreference=2000 mil\r\n");
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
    ASSERT_TRUE(Stored.Down);
    // The stored down measurement must compare equal to the one set, field by field.
    EXPECT_EQ(*Stored.Down, *Calibration.FDown);
    TCalibration Again;
    RestoreCalibration(Again, Stored);
    Again.Recompute();
    EXPECT_EQ(Again.FResolution, Calibration.FResolution);
    EXPECT_EQ(ExactStatusText(Again), ExactStatusText(Calibration));

    // Reset forgets it; the next calibration empties its keys.
    Calibration.ClearMarks();
    Calibration.MarkColumn(100);
    Calibration.MarkColumn(400);
    Calibration.Recompute();
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"), Calibration);
    EXPECT_FALSE(ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp")).Down);
}

// Exact keys count only while their whole keys still agree with them. Otherwise the whole key is
// read as exactly that many columns or mils.
TEST(ReadCalibration, WholeKeysWinWhereAnotherProgramChangedThem) {
    const TTemporaryFolder Folder;
    struct TCase {
        std::string Content;
        std::int64_t X1Milli, X2Milli;
        std::int32_t ButtonMils;
        std::string Reference;
    };
    // In the third entry, x2=390 disagrees with 388.600 and buttonmils=80 with 2.00 mm, so both
    // fall back to the whole values. In the fifth entry, "7,2", the four-decimal "9.0001" and an
    // unknown unit are all ignored.
    const TCase Cases[] = {
        // A file of the original program: whole marks, a reference in mils.
        {"[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n", 100'000, 400'000, 300, "300 mil"},
        {"[settings]\r\nx1=100\r\nx2=389\r\nbuttonmils=79\r\nx1exact=100.400\r\n"
         "x2exact=388.600\r\nreference=2.00 mm\r\n",
         100'400, 388'600, 79, "2.00 mm"},
        // x2 and buttonmils changed since: their exact keys no longer count.
        {"[settings]\r\nx1=100\r\nx2=390\r\nbuttonmils=80\r\nx1exact=100.400\r\n"
         "x2exact=388.600\r\nreference=2.00 mm\r\n",
         100'400, 390'000, 80, "80 mil"},
        // A set mark read as 0 by the whole key is not set, whatever its exact key says.
        {"[settings]\r\nx1=0\r\nx2=5\r\nbuttonmils=1\r\nx1exact=0.300\r\n"
         "reference=0.6 mil\r\n",
         0, 5'000, 1, "1 mil"},
        // Exact keys that are no numbers, or out of range, are as missing.
        {"[settings]\r\nx1=7\r\nx2=9\r\nbuttonmils=2000\r\nx1exact=7,2\r\n"
         "x2exact=9.0001\r\nreference=2000 parsecs\r\n",
         7'000, 9'000, 2000, "2000 mil"},
    };
    for (const TCase &Case : Cases) {
        WriteBytes(Folder.File("board.ini"), Case.Content);
        const TStoredCalibration Stored =
            ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"));
        EXPECT_EQ(Stored.X1Milli, Case.X1Milli) << Case.Content;
        EXPECT_EQ(Stored.X2Milli, Case.X2Milli) << Case.Content;
        EXPECT_EQ(Stored.ButtonMils, Case.ButtonMils) << Case.Content;
        EXPECT_EQ(LengthText(Stored.Reference), Case.Reference) << Case.Content;
    }
}

// Only the three calibration keys change. The comment lines, other sections, the byte values in
// note, and the x2 in [print] all stay as they were. The existing key keeps its case "X1" but
// loses the spaces around '='. The missing x2 is added after the section's last key, before ";
// end".
TEST(WriteCalibration, ChangesOnlyItsThreeValues) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("Board.ini"), "; written by hand\r\n"
                                         "[layers]\r\ntop=1\r\n\r\n"
                                         "[Settings]\r\nnote=\xe4\xf6\xfc\r\nX1 = 5\r\n"
                                         "buttonmils=100\r\n; end\r\n\r\n"
                                         "[print]\r\nx2=keep\r\n");
    // Extreme values check that writing and reading cover the full int32 range and negative
    // numbers.
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("Board.BMP"),
                     WholeCalibration(-1, 2147483647, -300));
    EXPECT_EQ(ReadBytes(Folder.File("Board.ini")), "; written by hand\r\n"
                                                   "[layers]\r\ntop=1\r\n\r\n"
                                                   "[Settings]\r\nnote=\xe4\xf6\xfc\r\nX1=-1\r\n"
                                                   "buttonmils=-300\r\nx2=2147483647\r\n; end\r\n"
                                                   "\r\n[print]\r\nx2=keep\r\n");
    const TStoredCalibration Stored =
        ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("Board.BMP"));
    EXPECT_EQ(Stored.X1, -1);
    EXPECT_EQ(Stored.X2, 2147483647);
    EXPECT_EQ(Stored.ButtonMils, -300);
}

// Values of growing length written over each other must leave exactly one PrinterDPI line, with no
// leftover characters.
TEST(WritePrinterDpi, EachKeyReleaseRewritesTheOneValue) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("Tavrel.ini");
    WritePrinterDpi(FileName, 600);
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nPrinterDPI=600\r\n");
    for (const std::int32_t Dpi : {1, 12, 120, 1200})
        WritePrinterDpi(FileName, Dpi);
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nPrinterDPI=1200\r\n");
    EXPECT_EQ(ReadPrinterDpi(FileName), 1200);
}

// Sets an environment variable for the life of the object.
class TEnvironment {
public:
    // Keeps the previous value, if there was one, so the destructor can restore it or unset the
    // variable again. AName is stored as a pointer, so it must outlive the object; string literals
    // do.
    TEnvironment(const char *AName, const std::string &AValue) : FName(AName) {
        if (const char *Old = std::getenv(AName))
            FOld = Old;
        ::setenv(AName, AValue.c_str(), 1);
    }
    ~TEnvironment() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    const char *FName;
    std::optional<std::string> FOld;
};

void ExpectUnableToWrite(const std::function<void()> &AWrite, const std::string &AFileName,
                         const std::string &AReason = {}) {
    try {
        AWrite();
        ADD_FAILURE() << "write to " << AFileName << " succeeded";
    } catch (const EWriteError &Error) {
        const std::string Prefix = "Unable to write to " + AFileName + ": ";
        EXPECT_TRUE(std::string(Error.what()).starts_with(Prefix)) << Error.what();
        EXPECT_GT(std::string(Error.what()).size(), Prefix.size()) << "no reason";
        if (!AReason.empty()) {
            EXPECT_EQ(std::string(Error.what()), Prefix + AReason);
        }
    }
}

// Each failed write must name the file it tried to write. Afterwards only the three entries made
// here may remain, so no temporary files are left.
TEST(FailedWrites, NameTheFileAndLeaveTheFolderAsItWas) {
    const TTemporaryFolder Folder;
    ExpectUnableToWrite(
        [&] {
            WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("gone/board.bmp"),
                             WholeCalibration(1, 2, 3));
        },
        Folder.File("gone/board.ini"));
    // A program folder that cannot be written sends the write to the per-user copy, here
    // under a plain file where no folder can be made.
    WriteBytes(Folder.File("plain"), "");
    // $XDG_CONFIG_HOME points below a regular file, so the per-user folder cannot be created.
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("plain/config"));
    // The program folder "gone" does not exist, so the write is sent to the per-user copy and
    // fails there.
    ExpectUnableToWrite([&] { WritePrinterDpi(Folder.File("gone/Tavrel.ini"), 700); },
                        Folder.File("plain/config/Tavrel/Tavrel.ini"));

    // A directory where board.ini belongs makes the calibration file impossible to replace.
    std::filesystem::create_directory(Folder.File("board.ini"));
    ExpectUnableToWrite(
        [&] {
            WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("board.bmp"),
                             WholeCalibration(1, 2, 3));
        },
        Folder.File("board.ini"));
    // The program folder itself can be written, so the settings file is written in place, and that
    // fails on the directory in the way.
    std::filesystem::create_directory(Folder.File("Tavrel.ini"));
    ExpectUnableToWrite([&] { WritePrinterDpi(Folder.File("Tavrel.ini"), 700); },
                        Folder.File("Tavrel.ini"));
    EXPECT_EQ(Folder.Listing(), "Tavrel.ini board.ini plain");
    // The failed write must not have put anything inside the directory named board.ini.
    EXPECT_TRUE(std::filesystem::is_empty(Folder.File("board.ini")));
}

// DeleteCalibration removes only the calibration file derived from the bitmap path. When that file
// is missing, its folder is missing, or the name is a directory, it throws nothing and removes
// nothing.
TEST(DeleteCalibration, RemovesTheFileAndPassesSilentlyOtherwise) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("board.ini"), "[settings]\r\nx1=1\r\n");
    WriteBytes(Folder.File("board.bmp"), "BM");
    DeleteCalibration(Folder.File("board.bmp"));
    EXPECT_EQ(Folder.Listing(), "board.bmp");
    DeleteCalibration(Folder.File("board.bmp"));
    DeleteCalibration(Folder.File("gone/board.bmp"));
    std::filesystem::create_directory(Folder.File("dir.ini"));
    DeleteCalibration(Folder.File("dir.bmp"));
    EXPECT_EQ(Folder.Listing(), "board.bmp dir.ini");
}

void ExpectStored(const TStoredCalibration &AStored, std::int32_t AX1, std::int32_t AX2,
                  std::int32_t AButtonMils) {
    EXPECT_EQ(AStored.X1, AX1);
    EXPECT_EQ(AStored.X2, AX2);
    EXPECT_EQ(AStored.ButtonMils, AButtonMils);
}

// With no bitmap chosen yet the name is "ini" alone: it lives beside the program settings file,
// and a file of that name in the current folder is never read, written or deleted.
TEST(EmptyBitmapPath, UsesTheProgramsFolderNeverTheCurrentOne) {
    // The current folder is switched to hold a decoy "ini", so any use of the bare relative name
    // would read, overwrite or delete it.
    const TTemporaryFolder Folder;
    std::filesystem::create_directory(Folder.File("program"));
    const std::string Program = Folder.File("program/Tavrel.ini");
    const std::string CurrentIni = "[settings]\r\nx1=5\r\nx2=6\r\nbuttonmils=7\r\n";
    WriteBytes(Folder.File("ini"), CurrentIni);
    const auto SavedFolder = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());

    ExpectStored(ReadCalibration(Program, ""), 0, 0, 0);
    WriteCalibration(Program, "", WholeCalibration(1, 2, 3));
    ExpectStored(ReadCalibration(Program, ""), 1, 2, 3);
    // Afterwards both program/ini and the decoy keep their content, so deleting with an empty
    // bitmap path removed neither of them.
    DeleteCalibration("");

    // The current folder is restored before the checks below. The EXPECTs above do not return
    // early, so this line always runs.
    std::filesystem::current_path(SavedFolder);
    EXPECT_EQ(ReadBytes(Folder.File("program/ini")),
              "[settings]\r\nx1=1\r\nx2=2\r\nbuttonmils=3\r\n");
    EXPECT_EQ(ReadBytes(Folder.File("ini")), CurrentIni);
}

// A bitmap whose calibration name is its own path is never overwritten or deleted.
// A capture on a read-only medium: the user reads the system's reason and what to do. The
// read-only tmpfs stands in a private mount namespace of a child process.
TEST(CalibrationFile, AFailedSaveSaysWhyAndWhatToDo) {
    const TTemporaryFolder Folder;
    const std::string Medium = Folder.File("medium");
    std::filesystem::create_directory(Medium);
    static constexpr const char *NoMount = "no mount";
    // The child unshares its mount namespace and first makes "/" private recursively, so the
    // read-only tmpfs mounted over Medium never appears outside the child. If any of the three
    // calls fails, the case is skipped.
    const auto Result = RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tavrel-test", Medium.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
            return std::string(NoMount);
        try {
            WriteCalibration(Folder.File("Tavrel.ini"), Medium + "/board.bmp",
                             WholeCalibration(100, 400, 300));
            return std::string("saved");
        } catch (const EWriteError &Error) {
            // CalibrationNotSavedText joins the error's message and the advice with a '\r'.
            return CalibrationNotSavedText(Error);
        }
    });
    ASSERT_TRUE(Result);
    if (*Result == NoMount)
        GTEST_SKIP() << "needs a private mount namespace to mount a read-only file system";
    EXPECT_EQ(*Result, "Unable to write to " + Medium +
                           "/board.ini: Read-only file system.\rThe calibration is in force until "
                           "the window closes, but it is not saved: to keep it, copy the capture "
                           "to a folder you can write and open it from there.");
    // Only "medium" remains. The tmpfs went away with the child, and the program settings file was
    // never created.
    EXPECT_EQ(Folder.Listing(), "medium");
}

TEST(CalibrationFile, IsNeverTheBitmapItself) {
    const TTemporaryFolder Folder;
    // Replacing the last three characters of "board.ini" or "ini" gives the same path back, so the
    // calibration file would be the bitmap itself.
    for (const std::string Name : {"board.ini", "ini"}) {
        const std::string Bitmap = Folder.File(Name);
        WriteBytes(Bitmap, "BM");
        ExpectUnableToWrite(
            [&] { WriteCalibration(Folder.File("Tavrel.ini"), Bitmap, WholeCalibration(1, 2, 3)); },
            Bitmap);
        DeleteCalibration(Bitmap);
        // The bitmap keeps its bytes after both the refused write and the delete.
        EXPECT_EQ(ReadBytes(Bitmap), "BM");
    }
    EXPECT_EQ(Folder.Listing(), "board.ini ini");
}

// Every step of the save that fails leaves the old three values or puts the new three: a
// calibration is never torn.
TEST(WriteCalibration, AFailureAtAnyStepNeverMixesOldAndNewValues) {
    // Each round first writes the old values without faults, then fails step FailingStep of the
    // new save. FailingStep keeps growing until a save gets past every step; that round is the
    // last.
    const TTemporaryFolder Folder;
    const std::string Bitmap = Folder.File("board.bmp");
    for (int FailingStep = 0;; ++FailingStep) {
        WriteCalibration(Folder.File("Tavrel.ini"), Bitmap, WholeCalibration(100, 400, 300));
        int Step = 0;
        // The seam is called once for each step of the save, and returning true makes that step
        // fail. Step counts the calls within this one save.
        SetIniWriteFaultSeam([&](std::string_view) { return Step++ == FailingStep; });
        bool Failed = false;
        try {
            WriteCalibration(Folder.File("Tavrel.ini"), Bitmap, WholeCalibration(500, 900, 400));
        } catch (const EWriteError &) {
            Failed = true;
        }
        // The seam is cleared before reading, so the check reads the file as it is.
        SetIniWriteFaultSeam({});
        const TStoredCalibration Stored = ReadCalibration(Folder.File("Tavrel.ini"), Bitmap);
        if (Failed)
            ExpectStored(Stored, 100, 400, 300);
        else
            ExpectStored(Stored, 500, 900, 400);
        // The listing must show no temporary file left behind by a failed step.
        EXPECT_EQ(Folder.Listing(), "board.ini") << "step " << FailingStep;
        if (!Failed)
            break;
    }
}

// Watches a folder for files being created in it.
class TCreationWatch {
public:
    // The descriptor is non-blocking, so SawCreation returns false at once when no event is queued
    // instead of waiting for one.
    explicit TCreationWatch(const std::string &AFolder)
        : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(FFd, AFolder.c_str(), IN_CREATE);
    }
    ~TCreationWatch() { ::close(FFd); }
    bool SawCreation() const {
        // The buffer is aligned for inotify_event. A read of one or more events means something
        // was created in the folder.
        alignas(inotify_event) char Buffer[4096];
        return ::read(FFd, Buffer, sizeof Buffer) > 0;
    }

private:
    int FFd;
};

// Where the settings go is decided without creating files there.
TEST(ProgramSettings, ReadingCreatesNoFileInTheProgramsFolder) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("Tavrel.ini"), "[settings]\r\nPrinterDPI=700\r\n");
    // Folder.File("") names the temporary folder itself, so creations anywhere directly in it are
    // reported.
    const TCreationWatch Watch(Folder.File(""));
    EXPECT_EQ(ReadPrinterDpi(Folder.File("Tavrel.ini")), 700);
    EXPECT_EQ(ReadCalibration(Folder.File("Tavrel.ini"), "").X1, 0);
    EXPECT_FALSE(Watch.SawCreation());
}

// Installed: in /usr, links resolved, or in a folder the user cannot write. A folder merely
// named like one in /usr is not.
TEST(InstalledProgram, LiesInUsrOrInAFolderItsUserCannotWrite) {
    const TTemporaryFolder Folder;
    std::filesystem::create_directories(Folder.File("usr/bin"));
    std::filesystem::create_directory_symlink("/usr/share", Folder.File("link"));
    const std::pair<std::string, bool> Cases[] = {
        {"/usr", true},
        {"/usr/bin", true},
        {"/usr/bin/../bin", true},
        {Folder.File("link"), true},
        {Folder.File("gone"), true},
        {Folder.File(""), false},
        {Folder.File("usr/bin"), false},
        {Folder.File("usr/bin/.."), false},
    };
    for (const auto &[Path, Installed] : Cases)
        EXPECT_EQ(IsInstalledProgramFolder(Path), Installed) << Path;
}

// An installed program keeps its settings in the per-user file only; a key the user has not
// saved reads from the administrator's defaults, the first file of $XDG_CONFIG_DIRS that holds
// it. The file beside the program is never read. Calibration files are never redirected, the
// bare "ini" of the empty bitmap path is (without defaults).
TEST(InstalledProgramSettings, PerUserOverAdministratorsDefaults) {
    const TTemporaryFolder Folder;
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("config"));
    // The relative entry and the empty entry between "::" are skipped, leaving site before vendor.
    const TEnvironment ConfigDirs("XDG_CONFIG_DIRS",
                                  "relative:" + Folder.File("site") + "::" + Folder.File("vendor"));
    const std::string PerUser = Folder.File("config/Tavrel/Tavrel.ini");
    for (const char *Admin : {"site/Tavrel", "vendor/Tavrel", "program"})
        std::filesystem::create_directories(Folder.File(Admin));
    WriteBytes(Folder.File("site/Tavrel/Tavrel.ini"),
               "[settings]\r\nPrinterDPI=1200\r\n[pdf file]\r\nmirror=1\r\n");
    WriteBytes(Folder.File("vendor/Tavrel/Tavrel.ini"),
               "[settings]\r\nPrinterDPI=300\r\n[pdf file]\r\nnegative=1\r\n");
    WriteBytes(Folder.File("vendor/Tavrel/ini"), "[settings]\r\nx1=7\r\n");
    const std::string Beside = Folder.File("program/Tavrel.ini");
    const std::string BesideContent = "[settings]\r\nPrinterDPI=900\r\n[pdf file]\r\nxscale=5\r\n";
    WriteBytes(Beside, BesideContent);
    WriteBytes(Folder.File("program/ini"), "[settings]\r\nx1=8\r\n");
    WriteBytes(Folder.File("program/board.bmp"), "BM");

    // The program folder is made immutable so nobody, root included, can write it. Where that
    // cannot be done, the case is skipped.
    const TImmutableFolder Program(Folder.File("program"));
    if (!Program.Set())
        GTEST_SKIP() << "needs root and a file system that keeps the immutable attribute, for "
                        "a folder that nobody can write";
    // PrinterDPI comes from site, the first of the defaults folders. negative is missing there and
    // comes from vendor. Section names match regardless of case.
    EXPECT_EQ(ReadPrinterDpi(Beside), 1200) << "the first administrator's file";
    EXPECT_EQ(ReadProgramSetting(Beside, "PDF File", "negative"), "1") << "from the second";
    EXPECT_EQ(ReadProgramSetting(Beside, "pdf file", "xscale"), "") << "never beside";
    // The bare "ini" does not read vendor's defaults or program/ini, whose x1 values are 7 and 8.
    ExpectStored(ReadCalibration(Beside, ""), 0, 0, 0);

    WriteProgramSettings(Beside, "pdf file", {{"mirror", "0"}});
    WritePrinterDpi(Beside, 800);
    // Sections appear in the per-user file in the order they were first written, and none of the
    // administrator's keys are copied into it.
    EXPECT_EQ(ReadBytes(PerUser), "[pdf file]\r\nmirror=0\r\n[settings]\r\nPrinterDPI=800\r\n")
        << "the user's own choices only";
    EXPECT_EQ(ReadPrinterDpi(Beside), 800);
    EXPECT_EQ(ReadProgramSetting(Beside, "pdf file", "mirror"), "0");
    EXPECT_EQ(ReadProgramSetting(Beside, "pdf file", "negative"), "1");
    EXPECT_EQ(ReadBytes(Beside), BesideContent);
    // The per-user folder is created readable, writable and searchable by its owner only.
    EXPECT_EQ(std::filesystem::status(Folder.File("config/Tavrel")).permissions(),
              std::filesystem::perms::owner_all);

    // A calibration beside an ordinary bitmap is not redirected, so it fails on the immutable
    // folder and names program/board.ini.
    ExpectUnableToWrite(
        [&] {
            WriteCalibration(Beside, Folder.File("program/board.bmp"), WholeCalibration(1, 2, 3));
        },
        Folder.File("program/board.ini"));
    WriteCalibration(Beside, "", WholeCalibration(4, 5, 6));
    ExpectStored(ReadCalibration(Beside, ""), 4, 5, 6);
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/ini")),
              "[settings]\r\nx1=4\r\nx2=5\r\nbuttonmils=6\r\n");
}

// Root can write /usr, so only the place decides: the program and the bitmap path's bare
// "ini" write nothing beside the program, and with no $XDG_CONFIG_DIRS the administrator's
// defaults come from /etc/xdg. /usr/local and /etc/xdg are private tmpfs copies in a child
// process of its own, so the real ones stay untouched even where this fails.
TEST(InstalledProgramSettings, RootWritesNothingIntoUsr) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can write into /usr, where the fault showed";
    const TTemporaryFolder Folder;
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("config"));
    // An empty $XDG_CONFIG_DIRS leaves /etc/xdg as the defaults folder. The environment is set
    // before the child starts, so the child inherits it.
    const TEnvironment ConfigDirs("XDG_CONFIG_DIRS", "");
    static constexpr const char *NoMount = "no mount";
    const auto Result = RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string(NoMount);
        // Private tmpfs mounts replace /usr/local and /etc/xdg inside the child only. A missing
        // folder or a failed mount skips the case.
        for (const char *Private : {"/usr/local", "/etc/xdg"})
            if (!std::filesystem::is_directory(Private) ||
                ::mount("tavrel-test", Private, "tmpfs", 0, "size=1m") != 0)
                return std::string(NoMount);
        std::filesystem::create_directories("/usr/local/bin");
        std::filesystem::create_directories("/etc/xdg/Tavrel");
        WriteBytes("/etc/xdg/Tavrel/Tavrel.ini", "[settings]\r\nPrinterDPI=1200\r\n");
        const std::string Program = ProgramSettingsFileName("/usr/local/bin/tavrel");
        std::string Got = std::to_string(ReadPrinterDpi(Program));
        WritePrinterDpi(Program, 700);
        WriteCalibration(Program, "", WholeCalibration(1, 2, 3));
        Got += " " + std::to_string(ReadPrinterDpi(Program)) + " " +
               std::to_string(ReadCalibration(Program, "").X2);
        // Any file the saves put beside the program would be appended to Got. The expected "1200
        // 700 2" has none: the defaults gave 1200, the saved value reads 700, and the
        // calibration's x2 reads 2.
        for (const auto &Entry : std::filesystem::directory_iterator("/usr/local/bin"))
            Got += " " + Entry.path().string();
        return Got;
    });
    ASSERT_TRUE(Result);
    if (*Result == NoMount)
        GTEST_SKIP() << "needs a private mount namespace to stand a tmpfs in for /usr/local";
    EXPECT_EQ(*Result, "1200 700 2");
    // The per-user files lie in the temporary folder, outside the private mounts, so the parent
    // can read what the child wrote.
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/Tavrel.ini")),
              "[settings]\r\nPrinterDPI=700\r\n");
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/ini")),
              "[settings]\r\nx1=1\r\nx2=2\r\nbuttonmils=3\r\n");
}

// Whatever the permissions, a calibration file that would land in /usr, links resolved, is
// refused with the reason; a folder merely named usr is not. The folders named in /usr do not
// exist, so that nothing lands there even should the refusal fail.
TEST(CalibrationInUsr, IsRefusedWithTheReason) {
    const TTemporaryFolder Folder;
    // The link "examples" resolves into /usr/share, and linked/board.ini is itself a link into
    // /usr. Both must be refused like a direct /usr path.
    std::filesystem::create_directory_symlink("/usr/share", Folder.File("examples"));
    std::filesystem::create_directory(Folder.File("linked"));
    std::filesystem::create_symlink("/usr/share/tavrel-test-none/board.ini",
                                    Folder.File("linked/board.ini"));
    const std::pair<std::string, std::string> Refused[] = {
        {"/usr/share/tavrel-test-none/board.bmp", "/usr/share/tavrel-test-none/board.ini"},
        {"/usr/bin/../share/tavrel-test-none/b.png", "/usr/bin/../share/tavrel-test-none/b.ini"},
        {Folder.File("examples/tavrel-test-none/board.bmp"),
         Folder.File("examples/tavrel-test-none/board.ini")},
        {Folder.File("linked/board.bmp"), Folder.File("linked/board.ini")},
    };
    for (const auto &[Bitmap, FileName] : Refused) {
        SCOPED_TRACE(Bitmap);
        // The reason must equal PackageFolderReason exactly, and the file named is the path as
        // given, unresolved.
        ExpectUnableToWrite(
            [&] { WriteCalibration(Folder.File("Tavrel.ini"), Bitmap, WholeCalibration(1, 2, 3)); },
            FileName, PackageFolderReason);
    }
    // A folder merely called usr inside the temporary folder is an ordinary place to write.
    std::filesystem::create_directory(Folder.File("usr"));
    WriteCalibration(Folder.File("Tavrel.ini"), Folder.File("usr/board.bmp"),
                     WholeCalibration(1, 2, 3));
    EXPECT_EQ(ReadCalibration(Folder.File("Tavrel.ini"), Folder.File("usr/board.bmp")).X2, 2);
}

// Root can write /usr: calibrating an installed sample, by its full path or from its folder,
// writes nothing there, and Reset leaves a file there (perhaps another package's) alone.
// /usr/local is a private tmpfs in a child process of its own.
TEST(CalibrationInUsr, RootWritesAndDeletesNothingThere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can write into /usr, where the fault showed";
    static constexpr const char *NoMount = "no mount";
    // The child mounts its own tmpfs over /usr/local, so files made there never reach the real
    // one.
    const auto Result = RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !std::filesystem::is_directory("/usr/local") ||
            ::mount("tavrel-test", "/usr/local", "tmpfs", 0, "size=1m") != 0)
            return std::string(NoMount);
        const std::string Examples = "/usr/local/share/examples";
        std::filesystem::create_directories(Examples);
        WriteBytes(Examples + "/board.bmp", "BM");
        WriteBytes(Examples + "/kept.bmp", "BM");
        WriteBytes(Examples + "/kept.ini", "[settings]\r\nx1=1\r\n");
        std::string Got;
        const auto Write = [&](const std::string &ABitmap) {
            try {
                WriteCalibration("/usr/local/bin/Tavrel.ini", ABitmap, WholeCalibration(1, 2, 3));
                Got += "written ";
            } catch (const EWriteError &Error) {
                Got += std::string(Error.what()) + " ";
            }
        };
        Write(Examples + "/board.bmp");
        // After the chdir, the relative "board.bmp" still resolves into /usr/local, and its error
        // names the relative "board.ini".
        if (::chdir(Examples.c_str()) != 0)
            return std::string(NoMount);
        Write("board.bmp");
        // Deleting next to kept.bmp must leave kept.ini, which may belong to something else.
        DeleteCalibration(Examples + "/kept.bmp");
        // A std::set sorts the names, so the expected text does not depend on the order the
        // directory lists them in.
        std::set<std::string> Listing;
        for (const auto &Entry : std::filesystem::directory_iterator(Examples))
            Listing.insert(Entry.path().filename().string());
        for (const std::string &Name : Listing)
            Got += "| " + Name + " ";
        return Got;
    });
    ASSERT_TRUE(Result);
    if (*Result == NoMount)
        GTEST_SKIP() << "needs a private mount namespace to stand a tmpfs in for /usr/local";
    const std::string Reason = std::string(": ") + PackageFolderReason;
    EXPECT_EQ(*Result, "Unable to write to /usr/local/share/examples/board.ini" + Reason +
                           " Unable to write to board.ini" + Reason +
                           " | board.bmp | kept.bmp | kept.ini ");
}

// A per-user folder that cannot be looked into (left to root by a sudo run) or makes no sense
// leaves the built-in defaults in force; reading never fails.
TEST(InstalledProgramSettings, AnUnexaminablePerUserFolderReadsTheDefaults) {
    const TTemporaryFolder Folder;
    // A link that points to itself cannot be resolved, so nothing in the per-user folder can be
    // examined.
    std::filesystem::create_symlink("loop", Folder.File("loop"));
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("loop"));
    const TEnvironment ConfigDirs("XDG_CONFIG_DIRS", Folder.File("site"));
    const std::string Beside = Folder.File("gone/Tavrel.ini");
    EXPECT_EQ(ReadPrinterDpi(Beside), 600);
    ExpectStored(ReadCalibration(Beside, ""), 0, 0, 0);
    // The program folder "gone" is missing, so the write goes to the per-user path and fails
    // there, naming it.
    ExpectUnableToWrite([&] { WritePrinterDpi(Beside, 700); },
                        Folder.File("loop/Tavrel/Tavrel.ini"));

    // The same for another user whose ~/.config belongs to root.
    std::filesystem::create_directories(Folder.File("home/.config/Tavrel"));
    WriteBytes(Folder.File("home/.config/Tavrel/Tavrel.ini"), "[settings]\r\nPrinterDPI=1\r\n");
    ::chmod(Folder.File("").c_str(), 0755);
    ::chmod(Folder.File("home").c_str(), 0777);
    ::chmod(Folder.File("home/.config").c_str(), 0700);
    const TEnvironment Home("HOME", Folder.File("home"));
    ::unsetenv("XDG_CONFIG_HOME");
    // RunAsUser returns nothing when it cannot switch users, and the case is then skipped.
    const auto Read =
        RunAsUser(61003, 61003, [&] { return std::to_string(ReadPrinterDpi(Beside)); });
    if (!Read)
        GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(*Read, "600");
}

// Without a usable $XDG_CONFIG_HOME or $HOME the home folder comes from the password
// database; a user without one cannot save, and nothing lands in the current folder.
TEST(PerUserProgramSettings, NeverGoIntoTheCurrentFolder) {
    const TTemporaryFolder Folder;
    const std::string Beside = Folder.File("gone/Tavrel.ini");
    const auto SavedFolder = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());
    {
        // A relative $XDG_CONFIG_HOME is ignored, so $HOME/.config is used instead.
        const TEnvironment ConfigHome("XDG_CONFIG_HOME", "relative");
        const TEnvironment Home("HOME", Folder.File("home"));
        WritePrinterDpi(Beside, 700);
        EXPECT_EQ(ReadBytes(Folder.File("home/.config/Tavrel/Tavrel.ini")),
                  "[settings]\r\nPrinterDPI=700\r\n");
        std::filesystem::remove_all(Folder.File("home"));
    }
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", "");
    const TEnvironment Home("HOME", "");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    ::chmod(Folder.File("").c_str(), 0777);
    const auto Save = [&] {
        try {
            WritePrinterDpi(Beside, 700);
            return std::string("saved");
        } catch (const EWriteError &Error) {
            return std::string(Error.what());
        }
    };
    // Both variables are unset here, and for uid 61004 the error names the program's own file.
    const auto NoEntry = RunAsUser(61004, 61004, Save);
    const passwd *Nobody = ::getpwnam("nobody");
    // nobody's home usually does not exist. Only then is its error checked to name the path below
    // that home.
    const std::string NobodyHome = Nobody ? Nobody->pw_dir : "";
    const auto NobodySave = Nobody ? RunAsUser(Nobody->pw_uid, Nobody->pw_gid, Save) : std::nullopt;
    // The current folder is restored before any check that could return early.
    std::filesystem::current_path(SavedFolder);
    if (!NoEntry)
        GTEST_SKIP() << "needs root to act as another user";
    EXPECT_TRUE(NoEntry->starts_with("Unable to write to " + Beside + ": ")) << *NoEntry;
    if (NobodySave && !std::filesystem::exists(NobodyHome)) {
        EXPECT_TRUE(NobodySave->starts_with("Unable to write to " + NobodyHome +
                                            "/.config/Tavrel/Tavrel.ini: "))
            << *NobodySave;
    }
    EXPECT_EQ(Folder.Listing(), "");
}

// With the program folder missing, reads and writes both go to the per-user file. The defaults
// folder "site" does not exist, so the first read gives 600.
TEST(PerUserProgramSettings, ServeAMissingProgramFolder) {
    const TTemporaryFolder Folder;
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("config"));
    const TEnvironment ConfigDirs("XDG_CONFIG_DIRS", Folder.File("site"));
    const std::string Beside = Folder.File("gone/Tavrel.ini");
    EXPECT_EQ(ReadPrinterDpi(Beside), 600);
    WritePrinterDpi(Beside, 700);
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/Tavrel.ini")),
              "[settings]\r\nPrinterDPI=700\r\n");
    EXPECT_EQ(ReadPrinterDpi(Beside), 700);
}

// While the file beside the program can be written, the per-user file is neither read (it says
// 900) nor written.
TEST(PerUserProgramSettings, AreIgnoredWhileTheProgramFolderCanBeWritten) {
    const TTemporaryFolder Folder;
    const TEnvironment ConfigHome("XDG_CONFIG_HOME", Folder.File("config"));
    std::filesystem::create_directories(Folder.File("config/Tavrel"));
    WriteBytes(Folder.File("config/Tavrel/Tavrel.ini"), "[settings]\r\nPrinterDPI=900\r\n");
    const std::string Beside = Folder.File("Tavrel.ini");
    WriteBytes(Beside, "[settings]\r\nPrinterDPI=700\r\n");
    EXPECT_EQ(ReadPrinterDpi(Beside), 700);
    WritePrinterDpi(Beside, 300);
    EXPECT_EQ(ReadBytes(Beside), "[settings]\r\nPrinterDPI=300\r\n");
    EXPECT_EQ(ReadBytes(Folder.File("config/Tavrel/Tavrel.ini")),
              "[settings]\r\nPrinterDPI=900\r\n");
}

} // namespace

namespace {

// Calibration chooses between the bitmap's calibration file and the program settings file. InPlace
// adds a hard link, which requires the file to be written in place rather than replaced.
struct TConcurrentCase {
    const char *Name;
    bool Calibration, InPlace;
};

void PrintTo(const TConcurrentCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class ConcurrentSaves : public testing::TestWithParam<TConcurrentCase> {};

// Two programs save their own keys of one file many times at once: every save succeeds and none
// takes back the other's, whether the file is replaced or (with a second link) written in place.
TEST_P(ConcurrentSaves, NeitherLosesTheOthersUpdates) {
    const TTemporaryFolder Folder;
    const std::string Program = Folder.File("Tavrel.ini"), Bitmap = Folder.File("board.bmp");
    const std::string FileName = GetParam().Calibration ? CalibrationFileName(Bitmap) : Program;
    // Both processes start from a file that already has the section.
    WriteBytes(FileName, "[settings]\r\n");
    if (GetParam().InPlace)
        std::filesystem::create_hard_link(FileName, Folder.File("link.ini"));
    constexpr int Saves = 100;
    // All three calibration values get the same number, so X2 and ButtonMils can be checked after
    // the last save too.
    const auto OwnKeys = [&](int AValue) {
        if (GetParam().Calibration)
            WriteCalibration(Program, Bitmap, WholeCalibration(AValue, AValue, AValue));
        else
            WritePrinterDpi(Program, AValue);
    };
    const auto ReadOwnKeys = [&] {
        return GetParam().Calibration ? ReadCalibration(Program, Bitmap).X1
                                      : ReadPrinterDpi(Program);
    };
    const auto OtherKeys = [&](int AValue) {
        WriteIniStrings(FileName, "other", {{"n", std::to_string(AValue)}});
    };
    const auto ReadOtherKeys = [&] {
        // The leading "0" makes a missing key, read as an empty string, parse as 0 instead of
        // making std::stoi throw.
        return std::stoi("0" + ReadIniString(FileName, "other", "n"));
    };
    const auto Saver = [&](const std::function<void(int)> &ASave,
                           const std::function<int()> &ARead) {
        // ASave and ARead are copied into the closure. The std::function temporaries passed to
        // Saver end with the statement that creates each child.
        return [&, ASave, ARead] {
            int Failed = 0, Lost = 0;
            for (int Value = 1; Value <= Saves; ++Value) {
                try {
                    ASave(Value);
                } catch (const EWriteError &) {
                    ++Failed;
                }
                // After every save the value is read back at once. Any other value counts as lost,
                // meaning the other process's save undid it.
                Lost += ARead() != Value;
            }
            return std::to_string(Failed) + " failed, " + std::to_string(Lost) + " lost";
        };
    };
    // The two savers run at the same time, each under its own TChild, and Result returns each
    // one's summary.
    TChild First(Saver(OwnKeys, ReadOwnKeys));
    TChild Second(Saver(OtherKeys, ReadOtherKeys));
    EXPECT_EQ(First.Result(), "0 failed, 0 lost");
    EXPECT_EQ(Second.Result(), "0 failed, 0 lost");
    // After both finish, each process's last value, 100, must still be in the file.
    EXPECT_EQ(ReadOwnKeys(), Saves);
    EXPECT_EQ(ReadOtherKeys(), Saves);
    if (GetParam().Calibration) {
        const TStoredCalibration Stored = ReadCalibration(Program, Bitmap);
        EXPECT_EQ(Stored.X2, Saves);
        EXPECT_EQ(Stored.ButtonMils, Saves);
    }
    // Only the file, and the link when there is one, may remain: no temporary or lock file. The
    // link must still be present.
    EXPECT_EQ(Folder.Listing(), GetParam().InPlace
                                    ? FileName.substr(FileName.rfind('/') + 1) + " link.ini"
                                    : FileName.substr(FileName.rfind('/') + 1));
}

INSTANTIATE_TEST_SUITE_P(Files, ConcurrentSaves,
                         testing::Values(TConcurrentCase{"ProgramSettings", false, false},
                                         TConcurrentCase{"ProgramSettingsInPlace", false, true},
                                         TConcurrentCase{"Calibration", true, false},
                                         TConcurrentCase{"CalibrationInPlace", true, true}),
                         [](const testing::TestParamInfo<TConcurrentCase> &AInfo) {
                             return AInfo.param.Name;
                         });

} // namespace

namespace {

// The copper colours live beside the calibration: rewriting the calibration keeps them, a
// value no version wrote reads as none, and Reset forgets them with the rest.
TEST(CopperKey, KeptBesideTheCalibrationAndForgottenByReset) {
    // The copper colours go into the calibration file, but rewriting the calibration must keep
    // them.
    const TTemporaryFolder Folder;
    const std::string Program = Folder.File("Tavrel.ini"), Bitmap = Folder.File("board.bmp");
    EXPECT_EQ(ReadCopper(Program, Bitmap), std::nullopt);
    // Reading the colours before any file exists must not create one.
    EXPECT_EQ(Folder.Listing(), "") << "reading creates nothing";
    WriteCalibration(Program, Bitmap, WholeCalibration(100, 400, 300));
    WriteCopper(Program, Bitmap, {0xc87533, 0xffd700});
    WriteCalibration(Program, Bitmap, WholeCalibration(100, 401, 300));
    EXPECT_EQ(ReadCopper(Program, Bitmap), (TColours{0xc87533, 0xffd700}));
    EXPECT_EQ(ReadCalibration(Program, Bitmap).X2, 401);
    // Each of these values, written directly into the key, must read as no colours at all.
    for (const char *Bad : {"c87533", "#c87533,", "", "#c87533 #ffd700"}) {
        WriteIniStrings(Folder.File("board.ini"), "settings", {{"copper", Bad}});
        EXPECT_EQ(ReadCopper(Program, Bitmap), std::nullopt) << Bad;
    }
    WriteCopper(Program, Bitmap, {0x00ff00});
    // Deleting the calibration file takes the colours with it.
    DeleteCalibration(Bitmap);
    EXPECT_EQ(ReadCopper(Program, Bitmap), std::nullopt);
}

} // namespace
