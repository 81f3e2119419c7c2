// SPDX-License-Identifier: MIT
#include "core/ini_file.h"

#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// One row of the reading table: the bytes written to the file, the section and key asked for, and
// the exact value ReadIniString must return. Name labels the generated test.
struct TReadCase {
    std::string Name, Content, Section, Key, Value;
};

// gtest prints a failing parameter through this overload, so only the row's name appears and not
// its content, which can hold non-ASCII bytes or thousands of digits.
void PrintTo(const TReadCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class IniRead : public testing::TestWithParam<TReadCase> {};

// The content is written byte for byte and read back after the lookup, so a read must never
// rewrite or normalize the file it reads.
TEST_P(IniRead, FollowsTheReadingRules) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, GetParam().Content);
    EXPECT_EQ(ReadIniString(FileName, GetParam().Section, GetParam().Key), GetParam().Value);
    EXPECT_EQ(ReadBytes(FileName), GetParam().Content);
}

// 3000 digits is longer than the 2047 bytes a read returns. In LongQuotedValueIsCut the stored
// value is a quote, 3000 digits and a quote, yet the result is 2047 digits with no quote. So the
// quotes are removed before the value is cut; cutting first would leave a leading quote and 2046
// digits.
const std::string Long(3000, '7');

// Rules the rows pin down: section and key names match without regard to ASCII case and with
// blanks trimmed. A value loses surrounding blanks and tabs, then one matching pair of quotes. A
// lone or unmatched quote stays. The value is split at the first '='. A key before any header
// belongs to no section. The first matching key wins, also across repeated sections. A line
// starting with ';' is no key. A missing key or section reads as "". A byte order mark counts only
// at the very start, so a second one spoils the header.
INSTANTIATE_TEST_SUITE_P(
    Files, IniRead,
    testing::Values(
        TReadCase{"Plain", "[settings]\r\nx1=412\r\n", "settings", "x1", "412"},
        TReadCase{"OtherCaseAndBlanks", "[Settings]\r\nX1 = 412\r\n", "settings", "x1", "412"},
        TReadCase{"TabsAroundValue", "[SETTINGS]\r\nx1=\t 412 \t\r\n", "settings", "x1", "412"},
        TReadCase{"LineFeedsOnly", "[settings]\nx1=412\nx2=9\n", "settings", "x2", "9"},
        TReadCase{"NoFinalLineEnd", "  [ settings ]\r\nx1=412", "settings", "x1", "412"},
        TReadCase{"DoubleQuotes", "[settings]\r\nx1=\"412\"\r\n", "settings", "x1", "412"},
        TReadCase{"SingleQuotes", "[settings]\r\nx1=' a b '\r\n", "settings", "x1", " a b "},
        TReadCase{"UnmatchedQuotes", "[settings]\r\nx1=\"412'\r\n", "settings", "x1", "\"412'"},
        TReadCase{"LoneQuote", "[settings]\r\nx1=\"\r\n", "settings", "x1", "\""},
        TReadCase{"OnlyOnePairRemoved", "[settings]\r\nx1=\"\"5\"\"\r\n", "settings", "x1",
                  "\"5\""},
        TReadCase{"EmptyValue", "[settings]\r\nx1=\r\n", "settings", "x1", ""},
        TReadCase{"EqualsInValue", "[settings]\r\nx1=a=b\r\n", "settings", "x1", "a=b"},
        TReadCase{"MissingKey", "[settings]\r\nx2=1\r\n", "settings", "x1", ""},
        TReadCase{"MissingSection", "[other]\r\nx1=5\r\n", "settings", "x1", ""},
        TReadCase{"KeyBeforeAnySection", "x1=5\r\n[settings]\r\n", "settings", "x1", ""},
        TReadCase{"KeyOfAnotherSection", "[other]\r\nx1=1\r\n[settings]\r\nx1=2\r\n", "settings",
                  "x1", "2"},
        TReadCase{"FirstKeyWins", "[settings]\r\nx1=1\r\nX1=2\r\n", "settings", "x1", "1"},
        TReadCase{"RepeatedSection", "[settings]\r\nx2=1\r\n[b]\r\n[settings]\r\nx1=7\r\n",
                  "settings", "x1", "7"},
        TReadCase{"CommentIsNoKey", "[settings]\r\n;x1=5\r\n x1=6\r\n", "settings", "x1", "6"},
        TReadCase{"BytesOutsideAscii", "[\xe4\xf6]\r\n\xc4x=\xff\xfe\r\n", "\xe4\xf6", "\xc4x",
                  "\xff\xfe"},
        TReadCase{"CaseFoldingIsAsciiOnly", "[settings]\r\n\xc4x=1\r\n", "settings", "\xe4x", ""},
        TReadCase{"LongValueIsCut", "[settings]\r\nx1=" + Long + "\r\n", "settings", "x1",
                  Long.substr(0, 2047)},
        TReadCase{"LongQuotedValueIsCut", "[settings]\r\nx1=\"" + Long + "\"\r\n", "settings", "x1",
                  Long.substr(0, 2047)},
        TReadCase{"ByteOrderMark", "\xef\xbb\xbf[settings]\r\nx1=412\r\n", "settings", "x1", "412"},
        TReadCase{"ByteOrderMarkOnlyAtTheStart", "\xef\xbb\xbf\xef\xbb\xbf[settings]\r\nx1=4\r\n",
                  "settings", "x1", ""}),
    [](const testing::TestParamInfo<TReadCase> &AInfo) { return AInfo.param.Name; });

// A missing file, a missing folder and a folder in the file's place all read as empty. The listing
// shows that reading created neither none.ini nor the folder no.
TEST(IniRead, MissingFileOrFolderReadsEmptyAndCreatesNothing) {
    const TTemporaryFolder Folder;
    EXPECT_EQ(ReadIniString(Folder.File("none.ini"), "settings", "x1"), "");
    EXPECT_EQ(ReadIniString(Folder.File("no/none.ini"), "settings", "x1"), "");
    std::filesystem::create_directory(Folder.File("folder.ini"));
    EXPECT_EQ(ReadIniString(Folder.File("folder.ini"), "settings", "x1"), "");
    EXPECT_EQ(Folder.Listing(), "folder.ini");
}

// The second read must return "2", so whatever a read keeps between calls has to notice that the
// file was rewritten under the same name.
TEST(IniRead, SeesEveryChangeOfTheFile) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    EXPECT_EQ(ReadIniString(FileName, "settings", "x1"), "1");
    WriteBytes(FileName, "[settings]\r\nx1=2\r\n");
    EXPECT_EQ(ReadIniString(FileName, "settings", "x1"), "2");
}

// One row of the writing table: the file before, one key set to Value in section "settings", and
// the exact bytes expected after.
struct TWriteCase {
    std::string Name, Before, Key, Value, After;
};

void PrintTo(const TWriteCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class IniWrite : public testing::TestWithParam<TWriteCase> {};

// Besides the exact bytes, the value must read back through ReadIniString. The listing must show
// no temporary or backup file left beside the file.
TEST_P(IniWrite, ChangesOnlyTheKeyLine) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, GetParam().Before);
    WriteIniString(FileName, "settings", GetParam().Key, GetParam().Value);
    EXPECT_EQ(ReadBytes(FileName), GetParam().After);
    EXPECT_EQ(ReadIniString(FileName, "settings", GetParam().Key), GetParam().Value);
    EXPECT_EQ(Folder.Listing(), "a.ini");
}

// Rules the rows pin down: a replaced line becomes Key=Value with the file's own spelling of the
// key and no blanks, and keeps that line's end. A "\n" line stays "\n", and a last line without an
// end stays without one. A new key goes right after the section's last key line, before comments
// and blank lines. A key the file lacks goes into the first of repeated sections, but an existing
// key in a later one is replaced there. A missing section is appended with "\r\n" line ends, after
// ending an unterminated last line. Foreign bytes and the byte order mark are kept.
INSTANTIATE_TEST_SUITE_P(
    Files, IniWrite,
    testing::Values(
        TWriteCase{"EmptyFile", "", "x1", "412", "[settings]\r\nx1=412\r\n"},
        TWriteCase{"ReplaceValue", "[settings]\r\nx1=1\r\nx2=2\r\n", "x1", "412",
                   "[settings]\r\nx1=412\r\nx2=2\r\n"},
        TWriteCase{"ReplaceKeepsTheFilesSpelling", "[Settings]\r\n  X1 = 1\r\n", "x1", "-1",
                   "[Settings]\r\nX1=-1\r\n"},
        TWriteCase{"ReplaceKeepsTheLineEnd", "[settings]\nx1=1\nx2=2", "x2", "5",
                   "[settings]\nx1=1\nx2=5"},
        TWriteCase{"AddAfterTheLastKeyOfTheSection",
                   "[settings]\r\nx2=2\r\n; about b\r\n\r\n[b]\r\nx1=b\r\n", "x1", "412",
                   "[settings]\r\nx2=2\r\nx1=412\r\n; about b\r\n\r\n[b]\r\nx1=b\r\n"},
        TWriteCase{"AddAfterTheHeader", "[settings]\r\n;x1=5\r\n", "x1", "412",
                   "[settings]\r\nx1=412\r\n;x1=5\r\n"},
        TWriteCase{"AddToHeaderWithoutLineEnd", "[settings]", "x1", "412",
                   "[settings]\r\nx1=412\r\n"},
        TWriteCase{"AddToTheFirstOfRepeatedSections",
                   "[settings]\r\nx2=2\r\n[settings]\r\nx3=3\r\n", "x1", "412",
                   "[settings]\r\nx2=2\r\nx1=412\r\n[settings]\r\nx3=3\r\n"},
        TWriteCase{"ReplaceInALaterRepeatedSection", "[settings]\r\nx2=2\r\n[settings]\r\nx1=3\r\n",
                   "x1", "412", "[settings]\r\nx2=2\r\n[settings]\r\nx1=412\r\n"},
        TWriteCase{"AddSectionAtTheEnd", "; top\r\n[other]\r\na=b", "x1", "412",
                   "; top\r\n[other]\r\na=b\r\n[settings]\r\nx1=412\r\n"},
        TWriteCase{"ForeignBytesKept",
                   "\xef\xbb\xbf; \xe4\r\n[\xe4\xf6]\r\nk=\xff\xfe\r\n[settings]\r\nx1=1\r\n"
                   "\xe9=\x80\r\n",
                   "x1", "7",
                   "\xef\xbb\xbf; \xe4\r\n[\xe4\xf6]\r\nk=\xff\xfe\r\n[settings]\r\nx1=7\r\n"
                   "\xe9=\x80\r\n"},
        TWriteCase{"ByteOrderMarkKept", "\xef\xbb\xbf[Settings]\r\nx1=1\r\n", "x1", "7",
                   "\xef\xbb\xbf[Settings]\r\nx1=7\r\n"},
        TWriteCase{"ByteOrderMarkAlone", "\xef\xbb\xbf", "x1", "7",
                   "\xef\xbb\xbf[settings]\r\nx1=7\r\n"}),
    [](const testing::TestParamInfo<TWriteCase> &AInfo) { return AInfo.param.Name; });

// The pairs are applied in order, as if by single writes. In the second case x2 is replaced in
// place, then x1 and buttonmils are added after it, in that order, before [b]. In the third,
// ButtonMils and X1 keep their spelling and place, and only x2 is appended.
TEST(IniWrite, SeveralKeysInOneUpdateAsIfWrittenOneByOne) {
    const std::pair<std::string, std::string> Cases[] = {
        {"", "[settings]\r\nx1=412\r\nx2=1612\r\nbuttonmils=300\r\n"},
        {"[settings]\r\nx2=1\r\n[b]\r\n",
         "[settings]\r\nx2=1612\r\nx1=412\r\nbuttonmils=300\r\n[b]\r\n"},
        {"[Settings]\r\nButtonMils = 5\r\nX1=0\r\n",
         "[Settings]\r\nButtonMils=300\r\nX1=412\r\nx2=1612\r\n"},
    };
    // One folder serves all three cases. Each case overwrites a.ini, and the final listing shows
    // that none of the updates left anything else behind.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    for (const auto &[Before, After] : Cases) {
        WriteBytes(FileName, Before);
        WriteIniStrings(FileName, "settings",
                        {{"x1", "412"}, {"x2", "1612"}, {"buttonmils", "300"}});
        EXPECT_EQ(ReadBytes(FileName), After) << Before;
    }
    EXPECT_EQ(Folder.Listing(), "a.ini");
}

// A missing file is created holding just the section and key, with "\r\n" line ends and the key
// spelled as given.
TEST(IniWrite, CreatesAMissingFile) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("new.ini");
    WriteIniString(FileName, "settings", "PrinterDPI", "600");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nPrinterDPI=600\r\n");
}

// Mode 0640 must survive the save.
TEST(IniWrite, KeepsThePermissionsOfTheFile) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\n");
    std::filesystem::permissions(FileName, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read);
    WriteIniString(FileName, "settings", "x1", "1");
    EXPECT_EQ(std::filesystem::status(FileName).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST(IniWrite, WritesThroughASymbolicLink) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("real.ini"), "[settings]\r\nx1=1\r\n");
    std::filesystem::create_symlink("real.ini", Folder.File("link.ini"));
    WriteIniString(Folder.File("link.ini"), "settings", "x1", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("link.ini")));
    EXPECT_EQ(ReadBytes(Folder.File("real.ini")), "[settings]\r\nx1=2\r\n");
}

// The file and the reason the write failed, as the user reads them.
void ExpectWriteFails(const std::string &AFileName, const std::string &AReason = {}) {
    // WriteIniString reports failure only by throwing EWriteError. A return means the write went
    // through, which counts as a failure here.
    try {
        WriteIniString(AFileName, "settings", "x1", "412");
        ADD_FAILURE() << "write to " << AFileName << " succeeded";
    } catch (const EWriteError &Error) {
        const std::string Prefix = "Unable to write to " + AFileName + ": ";
        EXPECT_TRUE(std::string(Error.what()).starts_with(Prefix)) << Error.what();
        // A message ending right after the prefix would still pass starts_with, so this demands
        // that some reason follows.
        EXPECT_GT(std::string(Error.what()).size(), Prefix.size()) << "no reason";
        // An empty AReason checks only that a reason exists, for cases whose exact wording is not
        // pinned.
        if (!AReason.empty()) {
            EXPECT_EQ(Error.what(), Prefix + AReason);
        }
    }
}

// Nothing is created: not the file, and not the missing folder either.
TEST(IniWrite, FailsInAMissingFolder) {
    const TTemporaryFolder Folder;
    ExpectWriteFails(Folder.File("missing/a.ini"), "No such file or directory");
    EXPECT_EQ(Folder.Listing(), "");
}

// "plain" is a regular file, so no path below it can exist. The reason is not pinned, and the file
// must stay as it was.
TEST(IniWrite, FailsBelowAFile) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("plain"), "x");
    ExpectWriteFails(Folder.File("plain/a.ini"));
    EXPECT_EQ(Folder.Listing(), "plain");
}

// A folder in the file's place must be neither removed nor replaced, and its contents must stay.
TEST(IniWrite, FailsOnAFolderAndLeavesIt) {
    const TTemporaryFolder Folder;
    std::filesystem::create_directory(Folder.File("a.ini"));
    WriteBytes(Folder.File("a.ini/inside"), "kept");
    ExpectWriteFails(Folder.File("a.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(Folder.File("a.ini")));
    EXPECT_EQ(ReadBytes(Folder.File("a.ini/inside")), "kept");
    EXPECT_EQ(Folder.Listing(), "a.ini");
}

// A file size limit makes the write of the new content fail halfway, also for root, the way a
// full disk would.
TEST(IniWrite, FailureHalfwayLeavesTheOldFileWhole) {
    // Old is over 8 KiB, so writing the whole new content must cross the 4096-byte limit set
    // below.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    const std::string Old =
        "; keep\r\n[settings]\r\nx1=1\r\n[b]\r\nc=" + std::string(8192, 'c') + "\r\n";
    WriteBytes(FileName, Old);

    // The saved limits are put back right after the write, so later tests do not run under the
    // small limit.
    rlimit Saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
    rlimit Small = Saved;
    // Only the soft limit is lowered. RLIMIT_FSIZE binds root too, unlike permission bits.
    Small.rlim_cur = 4096;
    // Crossing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it turns
    // the crossing into a failed write instead.
    const auto SavedSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    ExpectWriteFails(FileName);
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, SavedSignal);

    // The old file must be whole byte for byte, and no partial copy may remain in the folder.
    EXPECT_EQ(ReadBytes(FileName), Old);
    EXPECT_EQ(Folder.Listing(), "a.ini");
}

} // namespace

namespace {

// lstat describes a symbolic link itself, not its target. On failure the name is reported and an
// all-zero struct comes back.
struct stat StatusOf(const std::string &AFileName) {
    struct stat Status {};
    EXPECT_EQ(::lstat(AFileName.c_str(), &Status), 0) << AFileName;
    return Status;
}

// Anything that is not a regular file of a settings file's size reads as missing at once,
// fails to write and stays as it was.
TEST(IniFile, NonRegularOrHugeFilesAreNeitherReadNorWritten) {
    // The cases: a FIFO, whose open for reading would block with no writer, and a link to
    // /dev/zero, whose read never ends. Then a link to the FIFO, a link to itself, a sparse 300
    // MiB file, and a regular file just past MaxIniFileSize.
    const TTemporaryFolder Folder;
    const std::string Pipe = Folder.File("pipe.ini");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/zero", Folder.File("zero.ini"));
    std::filesystem::create_symlink("pipe.ini", Folder.File("to-pipe.ini"));
    std::filesystem::create_symlink("loop.ini", Folder.File("loop.ini"));
    const std::string Huge = Folder.File("huge.ini");
    WriteBytes(Huge, "[settings]\r\nx1=1\r\n");
    // 300 << 20 is 314572800 bytes. Resizing leaves a hole, so the file takes almost no disk
    // space.
    std::filesystem::resize_file(Huge, 300 << 20); // sparse
    const std::string Large = Folder.File("large.ini");
    // The header line, the key line and ";" come to 12 + 6 + 1 = 19 bytes, so the file is 19 bytes
    // over MaxIniFileSize, as checked below.
    WriteBytes(Large, "[settings]\r\nx1=1\r\n;" + std::string(MaxIniFileSize, 'x'));

    ::alarm(30); // a blocking open or an endless read ends the test instead of hanging it
    // Each name must read as empty and fail to write. For the FIFO and /dev/zero, the reader and
    // writer must decide from the file's type and size before reading.
    for (const std::string Name :
         {"pipe.ini", "zero.ini", "to-pipe.ini", "loop.ini", "huge.ini", "large.ini"}) {
        const std::string FileName = Folder.File(Name);
        EXPECT_EQ(ReadIniString(FileName, "settings", "x1"), "") << Name;
        ExpectWriteFails(FileName);
    }
    ::alarm(0);
    // Afterwards the FIFO is still a FIFO, the link still names /dev/zero, both large files keep
    // their sizes, and nothing new lies in the folder.
    EXPECT_TRUE(S_ISFIFO(StatusOf(Pipe).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(Folder.File("zero.ini")), "/dev/zero");
    EXPECT_EQ(std::filesystem::file_size(Huge), 300u << 20);
    EXPECT_EQ(std::filesystem::file_size(Large), 19 + MaxIniFileSize);
    EXPECT_EQ(Folder.Listing(), "huge.ini large.ini loop.ini pipe.ini to-pipe.ini zero.ini");
}

// Writing through b.ini must change what a.ini shows and keep the inode. So with a second hard
// link the file is rewritten in place, not replaced.
TEST(IniWrite, KeepsHardLinksTogether) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("a.ini"), "[settings]\r\nx1=1\r\n");
    std::filesystem::create_hard_link(Folder.File("a.ini"), Folder.File("b.ini"));
    const ino_t Inode = StatusOf(Folder.File("a.ini")).st_ino;
    WriteIniString(Folder.File("b.ini"), "settings", "x1", "22");
    EXPECT_EQ(ReadBytes(Folder.File("a.ini")), "[settings]\r\nx1=22\r\n");
    EXPECT_EQ(StatusOf(Folder.File("b.ini")).st_ino, Inode);
    // A link count of 2 shows that neither name was unlinked and made anew.
    EXPECT_EQ(StatusOf(Folder.File("a.ini")).st_nlink, 2u);
    // Shorter content leaves no tail of the old one.
    WriteIniString(Folder.File("a.ini"), "settings", "x1", "3");
    // The file shrinks from 19 to 18 bytes here, so the in-place write must cut the file to the
    // new length.
    EXPECT_EQ(ReadBytes(Folder.File("b.ini")), "[settings]\r\nx1=3\r\n");
}

// link2.ini names link.ini by absolute path, and link.ini names real/a.ini, which does not exist
// yet. The write follows both links and creates the target, and both links stay links.
TEST(IniWrite, ADanglingLinkGetsItsTargetCreated) {
    const TTemporaryFolder Folder;
    std::filesystem::create_directory(Folder.File("real"));
    std::filesystem::create_symlink("real/a.ini", Folder.File("link.ini"));
    std::filesystem::create_symlink(Folder.File("link.ini"), Folder.File("link2.ini"));
    WriteIniString(Folder.File("link2.ini"), "settings", "x1", "5");
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("link.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("link2.ini")));
    EXPECT_EQ(ReadBytes(Folder.File("real/a.ini")), "[settings]\r\nx1=5\r\n");
}

// Mode 0440 has no write bit. Root could open the file anyway, so the refusal comes from the
// writer's own check of the mode bits.
TEST(IniWrite, EvenRootLeavesAFileWithoutWriteBits) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    std::filesystem::permissions(FileName, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read);
    ExpectWriteFails(FileName);
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=1\r\n");
}

// With the folder immutable, no temporary can be created or renamed in it. The writable file must
// therefore be rewritten in place and keep its inode. File systems that cannot set the flag skip
// the test.
TEST(IniWrite, AWritableFileInAFolderThatCannotBeWrittenIsWrittenInPlace) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    const ino_t Inode = StatusOf(FileName).st_ino;
    {
        const TImmutableFolder Immutable(Folder.File(""));
        if (!Immutable.Set())
            GTEST_SKIP() << "this file system cannot make a folder immutable";
        // Both keys go through the in-place path: x1 is replaced and x2 is added after it.
        WriteIniStrings(FileName, "settings", {{"x1", "-4"}, {"x2", "77"}});
    }
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=-4\r\nx2=77\r\n");
    EXPECT_EQ(StatusOf(FileName).st_ino, Inode);
    EXPECT_EQ(Folder.Listing(), "a.ini");
}

// Numeric ids used only for ownership; the tests below skip when they cannot chown to them.
// SharedGroup is the group both users save under.
constexpr uid_t UserA = 61001, UserB = 61002;
constexpr gid_t SharedGroup = 61000;

// A file keeps its owner, group and mode whoever saves it.
TEST(IniWrite, KeepsTheOwnerGroupAndModeOfAnotherUsersFile) {
    // Root saves a file that belongs to UserA with group SharedGroup and mode 0664. Owner, group
    // and mode must all be the same afterwards.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    // chown to another user needs privilege; without it there is nothing to check.
    if (::chown(FileName.c_str(), UserA, SharedGroup) != 0)
        GTEST_SKIP() << "cannot give a file to another user";
    ::chmod(FileName.c_str(), 0664);
    WriteIniString(FileName, "settings", "x1", "2");
    const struct stat Status = StatusOf(FileName);
    EXPECT_EQ(Status.st_uid, UserA);
    EXPECT_EQ(Status.st_gid, SharedGroup);
    EXPECT_EQ(Status.st_mode & 07777, 0664u);
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=2\r\n");
}

// A shared, group-writable folder: B's save must not take A's file away from A.
TEST(IniWrite, AnotherUsersSaveLeavesTheFileWithItsOwner) {
    // Setup: the outer folder is 0755. "shared" belongs to root and SharedGroup with mode 02775,
    // so it is group-writable with setgid. The file is A's with mode 0664. B saves and must leave
    // A the owner and the mode. A then saves again, which works only if A still owns or may write
    // the file.
    const TTemporaryFolder Folder;
    const std::string Shared = Folder.File("shared");
    const std::string FileName = Shared + "/a.ini";
    std::filesystem::create_directory(Shared);
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    ASSERT_EQ(::chmod(Folder.File("").c_str(), 0755), 0);
    ASSERT_EQ(::chown(Shared.c_str(), 0, SharedGroup), 0);
    ASSERT_EQ(::chmod(Shared.c_str(), 02775), 0);
    ASSERT_EQ(::chown(FileName.c_str(), UserA, SharedGroup), 0);
    ASSERT_EQ(::chmod(FileName.c_str(), 0664), 0);
    // Save builds the body run as the other user. It captures FileName by reference and AValue as
    // a pointer to a string literal, both of which outlive the run.
    const auto Save = [&](const char *AValue) {
        return [&FileName, AValue] {
            WriteIniString(FileName, "settings", "x1", AValue);
            return std::string("saved");
        };
    };
    // RunAsUser yields an optional string. An empty result, meaning it could not act as the user,
    // compares unequal to "saved" and fails.
    EXPECT_EQ(RunAsUser(UserB, SharedGroup, Save("2")), "saved");
    EXPECT_EQ(StatusOf(FileName).st_uid, UserA);
    EXPECT_EQ(StatusOf(FileName).st_mode & 07777, 0664u);
    EXPECT_EQ(RunAsUser(UserA, SharedGroup, Save("3")), "saved");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=3\r\n");
}

// The folder is root's with mode 0755, so B can create nothing in it. a.ini is 0666 and can only
// be rewritten in place. locked.ini is 0644, so B can write neither the folder nor the file.
TEST(IniWrite, AnotherUserWritesAWritableFileInAFolderTheyCannotWrite) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    WriteBytes(Folder.File("locked.ini"), "[settings]\r\nx1=1\r\n");
    ::chmod(Folder.File("").c_str(), 0755);
    ::chmod(FileName.c_str(), 0666);
    ::chmod(Folder.File("locked.ini").c_str(), 0644);
    const auto Result = RunAsUser(UserB, UserB, [&] {
        WriteIniString(FileName, "settings", "x1", "2");
        try {
            WriteIniString(Folder.File("locked.ini"), "settings", "x1", "2");
        } catch (const EWriteError &Error) {
            return std::string(Error.what());
        }
        return std::string("locked.ini written");
    });
    if (!Result)
        GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(*Result, "Unable to write to " + Folder.File("locked.ini") + ": Permission denied");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=2\r\n");
    // Owner 0 shows that a.ini was rewritten in place and not replaced by a new file of B's.
    EXPECT_EQ(StatusOf(FileName).st_uid, 0u);
    EXPECT_EQ(Folder.Listing(), "a.ini locked.ini");
}

// Every step of a replacing write that fails leaves the old file whole and nothing beside it.
TEST(IniWrite, AFailureAtAnyStepLeavesTheOldFile) {
    // Each pass makes one named step of the write fail. The old content must remain, and nothing
    // may be left beside it.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    const std::string Old = "[settings]\r\nx1=1\r\n";
    for (const char *Step : {"create", "write", "sync", "rename"}) {
        WriteBytes(FileName, Old);
        // ExpectWriteFails catches the error, so the clearing below always runs and the next pass
        // and later tests see no fault.
        SetIniWriteFaultSeam([Step](std::string_view AStep) { return AStep == Step; });
        ExpectWriteFails(FileName);
        SetIniWriteFaultSeam({});
        EXPECT_EQ(ReadBytes(FileName), Old) << Step;
        EXPECT_EQ(Folder.Listing(), "a.ini") << Step;
    }
}

// A save that would make the file too large to be read as a settings file is refused before
// anything is written; the file keeps every value. Up to the limit, a save goes through.
TEST(IniWrite, RefusesToGrowPastTheSizeLimit) {
    // Old is MaxIniFileSize - 10 bytes. The new section "[printer lp]\r\nmirror=1\r\n" adds 24
    // bytes and is refused. "k=123456\r\n" adds exactly 10 and reaches the limit, which is still
    // allowed.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("Tavrel.ini");
    const std::string Start = "[settings]\r\nPrinterDPI=1200\r\n;";
    const std::string Old =
        Start + std::string(MaxIniFileSize - 10 - Start.size() - 2, 'x') + "\r\n";
    WriteBytes(FileName, Old);
    try {
        WriteIniStrings(FileName, "printer lp", {{"mirror", "1"}});
        ADD_FAILURE() << "no error";
    } catch (const EWriteError &Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Unable to write to " + FileName + ": it would grow past 1 MiB");
    }
    EXPECT_EQ(ReadBytes(FileName), Old);
    WriteIniString(FileName, "settings", "k", "123456"); // "k=123456\r\n": exactly the limit
    EXPECT_EQ(std::filesystem::file_size(FileName), MaxIniFileSize);
    // A file of exactly MaxIniFileSize bytes still reads in full, so the limit is inclusive.
    EXPECT_EQ(ReadIniString(FileName, "settings", "PrinterDPI"), "1200");
    EXPECT_EQ(ReadIniString(FileName, "settings", "k"), "123456");
}

// After a failed sync of an in-place write nobody knows what the disk holds; the error says so.
TEST(IniWrite, AFailedSyncInPlaceSaysTheStateIsUnknown) {
    // The hard link forces the in-place path, where a failed sync leaves the disk contents
    // undetermined.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    std::filesystem::create_hard_link(FileName, Folder.File("b.ini"));
    SetIniWriteFaultSeam([](std::string_view AStep) { return AStep == "sync"; });
    try {
        WriteIniString(FileName, "settings", "x1", "2");
        ADD_FAILURE() << "no error";
    } catch (const EWriteError &Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Unable to write to " + FileName + ": its state on disk is unknown");
    }
    SetIniWriteFaultSeam({});
}

// A crash in the middle of a rewrite in place leaves the old content aside: the next read finds
// it, and the next save puts it back before its own change. The window is widened here: the
// saving child is killed once the new, shorter content is written and the old tail is not yet
// cut off.
TEST(IniWrite, ACrashDuringARewriteInPlaceLeavesNoTornFile) {
    // Old is 31 bytes. The new content "[settings]\r\nreference=2 mm\r\n" is 28, so a rewrite
    // stopped before truncation leaves the old 3-byte tail "m\r\n". That gives the 31 bytes
    // expected below.
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    const std::string Old = "[settings]\r\nreference=2.54 mm\r\n";
    WriteBytes(FileName, Old);
    std::filesystem::create_hard_link(FileName, Folder.File("b.ini"));
    // The pipe lets the child tell the parent that it has reached the "write" step and is parked
    // there.
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    // The child makes the save; _exit ends it without running gtest's or the program's exit
    // handlers.
    const pid_t Child = ::fork();
    if (Child == 0) {
        SetIniWriteFaultSeam([&](std::string_view AStep) {
            if (AStep == "write") {
                const char Written = 1;
                // Only after the byte reaches the parent does the child pause. If the pipe write
                // fails, the save just goes on.
                if (::write(Pipe[1], &Written, 1) == 1)
                    ::pause();
            }
            return false;
        });
        WriteIniString(FileName, "settings", "reference", "2 mm");
        ::_exit(0);
    }
    ::close(Pipe[1]);
    char Written = 0;
    // The parent closed its write end first, so if the child exits without writing, this read
    // returns 0 instead of blocking.
    EXPECT_EQ(::read(Pipe[0], &Written, 1), 1) << "the child never wrote";
    ::close(Pipe[0]);
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    // The expected bytes show the new content already in the file when the seam is asked about
    // "write", with the old tail not yet cut.
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nreference=2 mm\r\nm\r\n") << "not torn";

    // The read returns the old "2.54 mm", not the "2 mm" at the front of the torn file, so the
    // kept-aside old content takes precedence.
    EXPECT_EQ(ReadIniString(FileName, "settings", "reference"), "2.54 mm");
    // The next save puts the old content back and then adds x1. Afterwards the folder holds only
    // the two links.
    WriteIniString(FileName, "settings", "x1", "5");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nreference=2.54 mm\r\nx1=5\r\n");
    EXPECT_EQ(Folder.Listing(), "a.ini b.ini");
}

// The program settings are saved on the GUI thread: a save that another program keeps waiting
// gives up after a bounded wait, leaving the file as it was.
TEST(IniWrite, WaitsForAnotherSaveOnlySoLong) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "[settings]\r\nx1=1\r\n");
    // The test holds an exclusive flock on the folder itself, which the save has to wait for.
    const int Locked = ::open(Folder.File("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(Locked, LOCK_EX), 0);
    // The saver runs apart from the test and returns a string. " too early" is appended if it gave
    // up before MaxLockWaitMs, so the check covers both giving up and waiting the full bound.
    TChild Saver([&] {
        const auto Start = std::chrono::steady_clock::now();
        try {
            WriteIniString(FileName, "settings", "x1", "2");
        } catch (const EWriteError &AError) {
            const auto Waited = std::chrono::steady_clock::now() - Start;
            return std::string(AError.what()) +
                   (Waited >= std::chrono::milliseconds(MaxLockWaitMs) ? "" : " too early");
        }
        return std::string("saved");
    });
    // The lock is let go after 20 s at the latest, so that a save that would wait for ever
    // ends the test with a failure ("saved") instead of a hang.
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Over = false;
    // The deadline thread waits up to 20 s for Over. The predicate guards against spurious
    // wake-ups, and the lock is released either way.
    std::thread Deadline([&] {
        std::unique_lock Lock(Mutex);
        Changed.wait_for(Lock, std::chrono::seconds(20), [&] { return Over; });
        ::flock(Locked, LOCK_UN); // the child shares the descriptor: closing would not do
    });
    // Result waits for the saver to finish.
    const auto Result = Saver.Result();
    {
        // Setting Over under the mutex before notifying lets the deadline thread wake at once,
        // release the lock and be joined before the descriptor is closed.
        const std::lock_guard Lock(Mutex);
        Over = true;
    }
    Changed.notify_all();
    Deadline.join();
    ::close(Locked);
    EXPECT_EQ(Result, "Unable to write to " + FileName + ": another program is saving it");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=1\r\n");
    // With the lock released, a save goes through. This shows the lock was the only obstacle and
    // the failed save left the file usable.
    WriteIniString(FileName, "settings", "x1", "3");
    EXPECT_EQ(ReadBytes(FileName), "[settings]\r\nx1=3\r\n");
}

} // namespace
