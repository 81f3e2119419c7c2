// SPDX-License-Identifier: MIT
#include "core/file_writer.h"

#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t UserA = 61001, UserB = 61002;

struct stat StatusOf(const std::string &AFileName) {
    struct stat Status {};
    EXPECT_EQ(::lstat(AFileName.c_str(), &Status), 0) << AFileName;
    return Status;
}

std::string Describe(const TWriteResult &AResult) {
    if (!AResult)
        return "written";
    return AResult->Reason + (AResult->StateUnknown ? " (state unknown)" : "");
}

class TFaultSeam {
public:
    explicit TFaultSeam(std::function<bool(std::string_view)> ASeam) {
        SetIniWriteFaultSeam(std::move(ASeam));
    }
    ~TFaultSeam() { SetIniWriteFaultSeam({}); }
};

// The new content of a file ATarget by way of a temporary file, as a printed PDF arrives.
TWriteResult DeliverThroughTemporary(const std::string &ATarget, const std::string &AContent) {
    const TTemporaryFile Temporary = CreateTemporaryFor(ATarget);
    if (Temporary.Failure)
        return Temporary.Failure;
    WriteBytes(Temporary.Name, AContent);
    return ReplaceWithTemporary(ATarget, Temporary.Name);
}

struct TInPlaceFault {
    const char *Name;
    std::vector<std::string> Steps;
    std::string Result;
    bool OldContentKept;
};

void PrintTo(const TInPlaceFault &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class InPlaceWrite : public testing::TestWithParam<TInPlaceFault> {};

// A second hard link makes every write go in place. A failed write or truncate puts the old
// content back; after a failed sync, or a failed restore, nobody knows what the disk holds.
TEST_P(InPlaceWrite, AFailedStepRestoresTheOldContentOrSaysTheStateIsUnknown) {
    const std::string Old = "[settings]\r\nx1=1\r\n; a long comment that the new content lacks\r\n";
    for (const std::string &New : {std::string("[settings]\r\nx1=2\r\n"), Old + Old}) {
        const TTemporaryFolder Folder;
        const std::string FileName = Folder.File("a.ini");
        WriteBytes(FileName, Old);
        std::filesystem::create_hard_link(FileName, Folder.File("b.ini"));
        const ino_t Inode = StatusOf(FileName).st_ino;
        TWriteResult Result;
        {
            const TFaultSeam Seam([&](std::string_view AStep) {
                for (const std::string &Step : GetParam().Steps)
                    if (AStep == Step)
                        return true;
                return false;
            });
            Result = WriteWholeFile(FileName, New);
        }
        EXPECT_EQ(Describe(Result), GetParam().Result) << New.size();
        if (GetParam().OldContentKept) {
            EXPECT_EQ(ReadBytes(Folder.File("b.ini")), Old) << New.size();
        } else if (!Result) {
            EXPECT_EQ(ReadBytes(Folder.File("b.ini")), New) << New.size();
        }
        EXPECT_EQ(StatusOf(FileName).st_ino, Inode);
        EXPECT_EQ(Folder.Listing(), "a.ini b.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InPlaceWrite,
    testing::Values(TInPlaceFault{"None", {}, "written", false},
                    TInPlaceFault{"Read", {"read"}, "Input/output error", true},
                    TInPlaceFault{"Write", {"write"}, "Input/output error", true},
                    TInPlaceFault{"Truncate", {"truncate"}, "Input/output error", true},
                    TInPlaceFault{"Sync", {"sync"}, "Input/output error (state unknown)", false},
                    TInPlaceFault{"WriteAndRestore",
                                  {"write", "restore"},
                                  "Input/output error (state unknown)",
                                  false}),
    [](const testing::TestParamInfo<TInPlaceFault> &AInfo) { return AInfo.param.Name; });

TEST(InPlaceWrite, ALongerContentThatFindsNoRoomLeavesTheOldOne) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("a.ini");
    WriteBytes(FileName, "old");
    std::filesystem::create_hard_link(FileName, Folder.File("b.ini"));
    const TFaultSeam Seam([](std::string_view AStep) { return AStep == "allocate"; });
    EXPECT_EQ(Describe(WriteWholeFile(FileName, "a longer new content")), "Input/output error");
    EXPECT_EQ(ReadBytes(FileName), "old");
}

// Every failed step of a replacement leaves the old file and nothing beside it, for content in
// memory and for a temporary file alike.
TEST(ReplacingWrite, AFailureAtAnyStepLeavesTheOldFileAndNothingElse) {
    for (const char *Step : {"create", "write", "sync", "rename"})
        for (const bool Temporary : {false, true}) {
            const TTemporaryFolder Folder;
            const std::string FileName = Folder.File("a.pdf");
            WriteBytes(FileName, "old");
            TWriteResult Result;
            if (Temporary) {
                const TTemporaryFile File = CreateTemporaryFor(FileName);
                ASSERT_FALSE(File.Failure);
                WriteBytes(File.Name, "new");
                const TFaultSeam Seam([Step](std::string_view AStep) { return AStep == Step; });
                Result = ReplaceWithTemporary(FileName, File.Name);
            } else {
                const TFaultSeam Seam([Step](std::string_view AStep) { return AStep == Step; });
                Result = WriteWholeFile(FileName, "new");
            }
            const bool Skipped = Temporary && (std::string_view(Step) == "create" ||
                                               std::string_view(Step) == "write");
            EXPECT_EQ(Describe(Result), Skipped ? "written" : "Input/output error")
                << Step << Temporary;
            EXPECT_EQ(ReadBytes(FileName), Skipped ? "new" : "old") << Step << Temporary;
            EXPECT_EQ(Folder.Listing(), "a.pdf") << Step << Temporary;
        }
}

// What a delivered file keeps, as root, for every kind of name.
TEST(ReplaceWithTemporary, FollowsLinksAndKeepsHardLinksAndPermissions) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("real.pdf"), "old");
    std::filesystem::create_symlink("real.pdf", Folder.File("link.pdf"));
    std::filesystem::create_directory(Folder.File("sub"));
    std::filesystem::create_symlink("sub/new.pdf", Folder.File("dangling.pdf"));
    WriteBytes(Folder.File("hard.pdf"), "old");
    std::filesystem::create_hard_link(Folder.File("hard.pdf"), Folder.File("other-name.pdf"));
    WriteBytes(Folder.File("private.pdf"), "old");
    ::chmod(Folder.File("private.pdf").c_str(), 0600);

    for (const char *Name : {"link.pdf", "dangling.pdf", "hard.pdf", "private.pdf"}) {
        const std::optional<std::string> Target = FollowLinks(Folder.File(Name));
        ASSERT_TRUE(Target);
        EXPECT_EQ(Describe(DeliverThroughTemporary(*Target, std::string("new ") + Name)), "written")
            << Name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("link.pdf")));
    EXPECT_EQ(ReadBytes(Folder.File("real.pdf")), "new link.pdf");
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("dangling.pdf")));
    EXPECT_EQ(ReadBytes(Folder.File("sub/new.pdf")), "new dangling.pdf");
    EXPECT_EQ(ReadBytes(Folder.File("other-name.pdf")), "new hard.pdf");
    EXPECT_EQ(StatusOf(Folder.File("hard.pdf")).st_nlink, 2u);
    EXPECT_EQ(StatusOf(Folder.File("private.pdf")).st_mode & 07777, 0600u);
    EXPECT_EQ(Folder.Listing(),
              "dangling.pdf hard.pdf link.pdf other-name.pdf private.pdf real.pdf "
              "sub");
}

// While the next content is being written, a private file's content is private too.
TEST(CreateTemporaryFor, TakesTheTargetsPermissions) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("private.pdf"), "old");
    ::chmod(Folder.File("private.pdf").c_str(), 0600);
    const TTemporaryFile Temporary = CreateTemporaryFor(Folder.File("private.pdf"));
    ASSERT_FALSE(Temporary.Failure);
    EXPECT_EQ(StatusOf(Temporary.Name).st_mode & 0777, 0600u);
    EXPECT_EQ(FolderOf(Temporary.Name), Folder.Path().string());
    EXPECT_LT(Temporary.Name.size() - Folder.Path().string().size(), 40u);
    ::unlink(Temporary.Name.c_str());
}

// A program killed while writing leaves its temporary file behind; the next write in that
// folder removes it, whatever process ids say, but never one that its writer still holds (it
// is locked), nor one just made (not yet locked), nor anything else.
TEST(CreateTemporaryFor, TheNextWriteRemovesAbandonedTemporaryFiles) {
    const TTemporaryFolder Folder;
    const auto Make = [&](const std::string &AName, bool AOld) {
        WriteBytes(Folder.File(AName), "part");
        const timespec Times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - AbandonedAfterS - 5, 0}};
        if (AOld) {
            EXPECT_EQ(::utimensat(AT_FDCWD, Folder.File(AName).c_str(), Times, 0), 0);
        }
    };
    Make(".tavrel-1-0.tmp", true);
    Make(std::string(JobFilePrefix) + "abc", true);
    Make(".tavrel-2-0.tmp", false);
    Make(".tavrel-3-0.tmp", true);
    Make("notes.tmp", true);
    Make("victim", true);
    ASSERT_EQ(::symlink("victim", Folder.File(".tavrel-4-0.tmp").c_str()), 0);
    const TFileDescriptor Held(::open(Folder.File(".tavrel-3-0.tmp").c_str(), O_RDONLY));
    ASSERT_EQ(::flock(Held.Get(), LOCK_EX), 0);

    // A file in use is locked, so that no other writer takes it for abandoned.
    TTemporaryFile InUse = CreateTemporaryFor(Folder.File("board.pdf"));
    ASSERT_FALSE(InUse.Failure);
    const TFileDescriptor Other(::open(InUse.Name.c_str(), O_RDONLY));
    EXPECT_NE(::flock(Other.Get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ReplaceWithTemporary(Folder.File("board.pdf"), InUse.Name), std::nullopt);

    EXPECT_EQ(Folder.Listing(), ".tavrel-2-0.tmp .tavrel-3-0.tmp .tavrel-4-0.tmp board.pdf "
                                "notes.tmp victim");
    EXPECT_EQ(ReadBytes(Folder.File("victim")), "part");
}

// One rule for settings and PDFs: no write bit at all means read-only, also for root.
TEST(FileWriter, NeverWritesAReadOnlyFileOrOneThatIsNotRegular) {
    const TTemporaryFolder Folder;
    WriteBytes(Folder.File("read-only.pdf"), "old");
    ::chmod(Folder.File("read-only.pdf").c_str(), 0444);
    std::filesystem::create_directory(Folder.File("folder.pdf"));
    const std::pair<std::string, std::string> Cases[] = {
        {Folder.File("read-only.pdf"), "it is read-only"},
        {Folder.File("folder.pdf"), "Is a directory"},
        {"/dev/null", "Not a regular file"},
        {Folder.File("missing/a.pdf"), "No such file or directory"},
    };
    for (const auto &[Target, Reason] : Cases) {
        EXPECT_EQ(Describe(CreateTemporaryFor(Target).Failure), Reason) << Target;
        EXPECT_EQ(Describe(WriteWholeFile(Target, "new")), Reason) << Target;
    }
    EXPECT_EQ(ReadBytes(Folder.File("read-only.pdf")), "old");
    EXPECT_EQ(Folder.Listing(), "folder.pdf read-only.pdf");
}

// A file that has to be rewritten in place and is large is refused before anything is made.
TEST(FileWriter, NeverRewritesALargeFileInPlace) {
    const TTemporaryFolder Folder;
    const std::string FileName = Folder.File("large.pdf");
    WriteBytes(FileName, "old");
    std::filesystem::resize_file(FileName, MaxInPlaceSize + 1); // sparse
    std::filesystem::create_hard_link(FileName, Folder.File("other-name.pdf"));
    const std::string Refusal =
        "it cannot be replaced (it has another hard link) and is too large to rewrite in place";
    EXPECT_EQ(Describe(CreateTemporaryFor(FileName).Failure), Refusal);
    EXPECT_EQ(Describe(WriteWholeFile(FileName, "new")), Refusal);
    EXPECT_EQ(std::filesystem::file_size(FileName), MaxInPlaceSize + 1);
    EXPECT_EQ(Folder.Listing(), "large.pdf other-name.pdf");
}

// Root keeps another user's file theirs; should the owner not be given to the new file, the
// file is written in place instead.
TEST(FileWriter, KeepsAnotherUsersFileWithItsOwnerAndMode) {
    for (const bool ChownFails : {false, true}) {
        const TTemporaryFolder Folder;
        const std::string FileName = Folder.File("a.pdf");
        WriteBytes(FileName, "old");
        if (::chown(FileName.c_str(), UserA, UserA) != 0)
            GTEST_SKIP() << "cannot give a file to another user";
        ::chmod(FileName.c_str(), 0600);
        const ino_t Inode = StatusOf(FileName).st_ino;
        const TFaultSeam Seam(
            [&](std::string_view AStep) { return ChownFails && AStep == "chown"; });
        EXPECT_EQ(Describe(DeliverThroughTemporary(FileName, "new")), "written");
        const struct stat Status = StatusOf(FileName);
        EXPECT_EQ(Status.st_uid, UserA);
        EXPECT_EQ(Status.st_mode & 07777, 0600u);
        EXPECT_EQ(Status.st_ino == Inode, ChownFails);
        EXPECT_EQ(ReadBytes(FileName), "new");
        EXPECT_EQ(Folder.Listing(), "a.pdf");
    }
}

// In a shared sticky folder only a file's owner may replace it: another user who may write the
// file rewrites it in place, knows before making the content when even that is impossible, and
// replaces their own private file keeping it private.
TEST(FileWriter, AnotherUserInAStickyFolder) {
    const TTemporaryFolder Folder;
    ::chmod(Folder.File("").c_str(), 01777);
    const std::string Shared = Folder.File("shared.pdf"), Large = Folder.File("large.pdf"),
                      Theirs = Folder.File("theirs.pdf"), Own = Folder.File("own.pdf");
    WriteBytes(Shared, "old");
    WriteBytes(Large, "old");
    std::filesystem::resize_file(Large, MaxInPlaceSize + 1);
    WriteBytes(Theirs, "old");
    WriteBytes(Own, "old");
    if (::chown(Shared.c_str(), UserA, UserA) != 0)
        GTEST_SKIP() << "cannot give a file to another user";
    ::chown(Large.c_str(), UserA, UserA);
    ::chown(Theirs.c_str(), UserA, UserA);
    ::chown(Own.c_str(), UserB, UserB);
    ::chmod(Shared.c_str(), 0666);
    ::chmod(Large.c_str(), 0666);
    ::chmod(Theirs.c_str(), 0644);
    ::chmod(Own.c_str(), 0600);
    const auto Result = RunAsUser(UserB, UserB, [&] {
        return Describe(DeliverThroughTemporary(Shared, "new")) + "; " +
               Describe(CreateTemporaryFor(Large).Failure) + "; " +
               Describe(CreateTemporaryFor(Theirs).Failure) + "; " +
               Describe(DeliverThroughTemporary(Own, "new"));
    });
    if (!Result)
        GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(*Result, "written; it cannot be replaced (its folder lets only its owner replace "
                       "it) and is too large to rewrite in place; Permission denied; written");
    EXPECT_EQ(ReadBytes(Shared), "new");
    EXPECT_EQ(StatusOf(Shared).st_uid, UserA);
    EXPECT_EQ(ReadBytes(Own), "new");
    EXPECT_EQ(StatusOf(Own).st_uid, UserB);
    EXPECT_EQ(StatusOf(Own).st_mode & 07777, 0600u);
    EXPECT_EQ(Folder.Listing(), "large.pdf own.pdf shared.pdf theirs.pdf");
}

} // namespace
