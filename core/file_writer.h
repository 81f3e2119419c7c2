// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The one writer of files the program replaces: the settings files and printed PDFs.
//
// A symbolic link is followed, also to a target that does not exist yet, and its target is
// written. A file without any write permission bit is read-only and never written, not even by
// root; any other file needs the process's write permission. Anything but a regular file is
// never written.
//
// Where a new file can take the old one's place with its owner, group and mode and its only
// link (no second hard link, a folder that may be written and lets this process replace the
// file), the new content goes into a new file beside it, which is put on disk and then renamed
// over the old one: the file is always wholly old or wholly new. Otherwise the file is
// rewritten in place (write, truncate, sync), keeping its owner, group, mode, links and inode;
// a write or truncate that fails puts the old content back, and the old content is kept aside
// on disk meanwhile (beside the file, or in the system's temporary folder), so that after a
// crash the next read or write of the file finds it whole. A file of more than
// MaxInPlaceSize bytes, before or after, is never rewritten in place.

inline constexpr std::size_t MaxInPlaceSize = 16 << 20;

// Why a write failed: the system's reason or the rule that refused it, and whether the file may
// now hold something other than its old content (a failed sync of an in-place write, or a
// failed restore of the old content).
struct TWriteFailure {
    std::string Reason;
    bool StateUnknown = false;
};
// How a message says StateUnknown.
inline constexpr const char *StateUnknownReason = "its state on disk is unknown";
// Nothing when the write succeeded.
using TWriteResult = std::optional<TWriteFailure>;

// An open file descriptor, closed with its owner.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int AFd) : FFd(AFd) {}
    ~TFileDescriptor();
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    TFileDescriptor(TFileDescriptor &&AOther) noexcept : FFd(std::exchange(AOther.FFd, -1)) {}
    TFileDescriptor &operator=(TFileDescriptor &&AOther) noexcept;
    int Get() const { return FFd; }
    // Closes now, so that a failure to close counts as a failed write.
    bool Close();

private:
    int FFd;
};

// The file a name stands for, symbolic links followed; nothing for a loop of links.
std::optional<std::string> FollowLinks(const std::string &AFileName);

// Makes AContent the whole content of ATarget (links already followed), creating it if needed.
TWriteResult WriteWholeFile(const std::string &ATarget, std::string_view AContent);

// A new empty file to write ATarget's next content into, for ReplaceWithTemporary: beside
// ATarget when it will be replaced, in the system's temporary folder when it will be rewritten
// in place. Created with ATarget's permission bits, so that a private file's next content is
// private too. Its name, or why ATarget cannot be written: this is the check before the
// content is made. The file is locked while Lock stays open, which tells it from one
// abandoned by a program that was killed (RemoveAbandonedTemporaries).
struct TTemporaryFile {
    std::string Name;
    TWriteResult Failure;
    TFileDescriptor Lock{-1};
};
TTemporaryFile CreateTemporaryFor(const std::string &ATarget);

// The prefix of the temporary files a print to a queue writes the page to.
inline constexpr const char *JobFilePrefix = "tavrel-job-";

// Removes from AFolder the temporary files of this program (those of the file writer and print
// jobs) that are this user's, are locked by no one and have not changed for AbandonedAfterS
// seconds: what a program killed while writing left. Process ids are not trusted, as they are
// reused and differ between containers; the age covers a file just made and not yet locked.
// Never fails. Every write runs it on the folder of its temporary file.
inline constexpr int AbandonedAfterS = 60;
void RemoveAbandonedTemporaries(const std::string &AFolder);

// Makes the content of ATemporary (from CreateTemporaryFor, complete) the content of ATarget by
// the rules above, and removes ATemporary.
TWriteResult ReplaceWithTemporary(const std::string &ATarget, const std::string &ATemporary);

// The old content of AFileName (open as AFd) when a rewrite of it in place was interrupted by
// a crash, so that what the file holds may be torn; nothing otherwise. The next write of the
// file puts that content back first.
std::optional<std::string> ContentBeforeInterruptedWrite(const std::string &AFileName, int AFd);

// Tests only: asked at each step of a write ("create", "chown", "write", "sync", "rename";
// in place "read", "allocate", "backup" of the old content aside, "write", "truncate", "sync",
// and "restore" of the old content);
// true makes the step fail as the system would. Steps that act wholly or not at all fail
// before acting; a write, truncate or sync fails after acting, the worst a system can do.
void SetIniWriteFaultSeam(std::function<bool(std::string_view AStep)> ASeam);

// The folder a file lies in, as a file name gives it: "." for a bare name, "/" for one at the
// root.
std::string FolderOf(const std::string &AFileName);
