// SPDX-License-Identifier: MIT
#include "core/ini_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t MaxValueLength = 2047;
constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

struct TLine {
    std::size_t Start;  // first byte of the line
    std::size_t Length; // without its line end
    std::size_t Next;   // first byte of the following line
};

std::vector<TLine> SplitLines(std::string_view AContent) {
    std::vector<TLine> Lines;
    std::size_t Start = 0;
    while (Start < AContent.size()) {
        const std::size_t Feed = AContent.find('\n', Start);
        if (Feed == std::string_view::npos) {
            Lines.push_back({Start, AContent.size() - Start, AContent.size()});
            break;
        }
        const std::size_t End = Feed > Start && AContent[Feed - 1] == '\r' ? Feed - 1 : Feed;
        Lines.push_back({Start, End - Start, Feed + 1});
        Start = Feed + 1;
    }
    return Lines;
}

std::string_view TrimBlanks(std::string_view AText) {
    const std::size_t First = AText.find_first_not_of(" \t\r");
    if (First == std::string_view::npos)
        return {};
    return AText.substr(First, AText.find_last_not_of(" \t\r") - First + 1);
}

char AsciiLower(char AChar) {
    return AChar >= 'A' && AChar <= 'Z' ? AChar - 'A' + 'a' : AChar;
}

bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

std::optional<std::string_view> SectionName(std::string_view ALine) {
    const std::string_view Text = TrimBlanks(ALine);
    if (Text.empty() || Text.front() != '[')
        return std::nullopt;
    const std::size_t Close = Text.find(']');
    if (Close == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(Text.substr(1, Close - 1));
}

struct TKeyLine {
    std::string_view Key, Value;
};

std::optional<TKeyLine> KeyLine(std::string_view ALine) {
    const std::string_view Text = TrimBlanks(ALine);
    if (Text.empty() || Text.front() == ';')
        return std::nullopt;
    const std::size_t Equals = Text.find('=');
    if (Equals == std::string_view::npos)
        return std::nullopt;
    return TKeyLine{TrimBlanks(Text.substr(0, Equals)), TrimBlanks(Text.substr(Equals + 1))};
}

// Where a key is, or where it would go. The key counts in every section of the name, the
// first one found wins; a missing key goes after the last key line (or the header) of the
// first such section.
struct TKeyPlace {
    std::optional<std::size_t> KeyLineIndex;
    std::optional<std::size_t> InsertBeforeIndex; // set when the section exists
};

TKeyPlace FindKey(std::string_view AContent, const std::vector<TLine> &ALines,
                  std::string_view ASection, std::string_view AKey) {
    TKeyPlace Place;
    bool InSection = false, InFirstSection = false;
    for (std::size_t I = 0; I < ALines.size(); ++I) {
        const std::string_view Line = AContent.substr(ALines[I].Start, ALines[I].Length);
        if (const auto Name = SectionName(Line)) {
            InSection = SameName(*Name, ASection);
            InFirstSection = InSection && !Place.InsertBeforeIndex;
            if (InFirstSection)
                Place.InsertBeforeIndex = I + 1;
            continue;
        }
        if (!InSection)
            continue;
        if (const auto Key = KeyLine(Line)) {
            if (SameName(Key->Key, AKey)) {
                Place.KeyLineIndex = I;
                return Place;
            }
            if (InFirstSection)
                Place.InsertBeforeIndex = I + 1;
        }
    }
    return Place;
}

std::string_view Unquoted(std::string_view AValue) {
    if (AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') &&
        AValue.back() == AValue.front())
        return AValue.substr(1, AValue.size() - 2);
    return AValue;
}

// The lines after a byte-order mark, which stays where it is.
std::size_t BodyStart(std::string_view AContent) {
    return AContent.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

std::string WithKey(const std::string &AContent, std::string_view ASection, std::string_view AKey,
                    std::string_view AValue) {
    const std::string_view Old = std::string_view(AContent).substr(BodyStart(AContent));
    const std::vector<TLine> Lines = SplitLines(Old);
    const TKeyPlace Place = FindKey(Old, Lines, ASection, AKey);

    std::string New;
    if (Place.KeyLineIndex) {
        const TLine &Line = Lines[*Place.KeyLineIndex];
        New.append(Old.substr(0, Line.Start));
        New.append(KeyLine(Old.substr(Line.Start, Line.Length))->Key).append("=").append(AValue);
        New.append(Old.substr(Line.Start + Line.Length));
    } else {
        std::size_t InsertAt = Old.size();
        if (Place.InsertBeforeIndex && *Place.InsertBeforeIndex < Lines.size())
            InsertAt = Lines[*Place.InsertBeforeIndex].Start;
        New.append(Old.substr(0, InsertAt));
        if (!New.empty() && New.back() != '\n')
            New.append(LineEnd);
        if (!Place.InsertBeforeIndex)
            New.append("[").append(ASection).append("]").append(LineEnd);
        New.append(AKey).append("=").append(AValue).append(LineEnd);
        New.append(Old.substr(InsertAt));
    }
    return AContent.substr(0, BodyStart(AContent)) + New;
}

struct TSettingsFile {
    std::string Content;
};

// The file as a settings file: missing, or a regular file of at most MaxIniFileSize bytes.
// Nothing when it exists but is something else or cannot be read, with the reason in AWhy.
// Opening never waits, so a named pipe or a device is only looked at, never read.
std::optional<TSettingsFile> ReadSettingsFile(const std::string &AFileName,
                                              std::string *AWhy = nullptr) {
    const auto Refuse = [AWhy](std::string AReason) -> std::optional<TSettingsFile> {
        if (AWhy)
            *AWhy = std::move(AReason);
        return std::nullopt;
    };
    const TFileDescriptor File(
        ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (File.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TSettingsFile{};
        return Refuse(std::strerror(errno));
    }
    TSettingsFile Result;
    struct stat Status {};
    if (::fstat(File.Get(), &Status) != 0)
        return Refuse(std::strerror(errno));
    if (!S_ISREG(Status.st_mode))
        return Refuse("Not a regular file");
    if (static_cast<std::size_t>(Status.st_size) > MaxIniFileSize)
        return Refuse(TooLargeReason);
    // A save interrupted by a crash may have left the file torn: its content before counts.
    if (const std::optional<std::string> Target = FollowLinks(AFileName))
        if (std::optional<std::string> Before =
                ContentBeforeInterruptedWrite(*Target, File.Get())) {
            Result.Content = std::move(*Before);
            return Result;
        }
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(File.Get(), Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return Refuse(std::strerror(errno));
        if (Count == 0)
            return Result;
        Result.Content.append(Buffer, static_cast<std::size_t>(Count));
        if (Result.Content.size() > MaxIniFileSize) // grown while being read
            return Refuse(TooLargeReason);
    }
}

// The signal that ends a lock's wait: its handler does nothing, and it is installed without
// SA_RESTART, so that the waiting call returns EINTR. A signal of its own, never alarm(), which
// the whole process shares.
int WakeSignal() {
    static const int Signal = [] {
        const int Chosen = SIGRTMIN + 3;
        struct sigaction Action {};
        Action.sa_handler = [](int) {};
        sigemptyset(&Action.sa_mask);
        ::sigaction(Chosen, &Action, nullptr);
        return Chosen;
    }();
    return Signal;
}

// An exclusive lock of a folder for one save, taken with a bounded wait. The folder, unlike the
// file, stays the same while another program renames a new file into it. The wait blocks in
// the kernel, which wakes it the moment the lock is free, so a program that saves again at once
// does not keep the lock from the others; a watchdog thread ends it after MaxLockWaitMs.
class TFolderLock {
public:
    explicit TFolderLock(const std::string &AFolder)
        : FFolder(::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (FFolder.Get() < 0 || ::flock(FFolder.Get(), LOCK_EX | LOCK_NB) == 0 ||
            errno != EWOULDBLOCK)
            return; // taken at once, or no locks here: the save goes on without one
        const int Signal = WakeSignal();
        const pthread_t Waiter = ::pthread_self();
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Over = false;
        std::atomic<bool> TimeUp{false};
        std::thread Watchdog([&] {
            std::unique_lock Lock(Mutex);
            if (Changed.wait_for(Lock, std::chrono::milliseconds(MaxLockWaitMs),
                                 [&] { return Over; }))
                return;
            TimeUp = true;
            // Again until the waiter has seen it: a signal just before its wait began is lost.
            while (!Over) {
                ::pthread_kill(Waiter, Signal);
                Changed.wait_for(Lock, std::chrono::milliseconds(1));
            }
        });
        while (::flock(FFolder.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                break; // the save goes on without a lock, as where there are none
            if (TimeUp) {
                FTimedOut = true;
                break;
            }
        }
        {
            const std::lock_guard Lock(Mutex);
            Over = true;
        }
        Changed.notify_all();
        Watchdog.join();
    }
    bool TimedOut() const { return FTimedOut; }

private:
    TFileDescriptor FFolder; // closing it ends the lock
    bool FTimedOut = false;
};

} // namespace

std::string WriteFailureText(const std::string &AFileName, const std::string &AReason) {
    return "Unable to write to " + AFileName + ": " + AReason;
}

std::string ReadIniString(const std::string &AFileName, const std::string &ASection,
                          const std::string &AKey) {
    const std::optional<TSettingsFile> File = ReadSettingsFile(AFileName);
    if (!File)
        return {};
    const std::string_view Content =
        std::string_view(File->Content).substr(BodyStart(File->Content));
    const std::vector<TLine> Lines = SplitLines(Content);
    const TKeyPlace Place = FindKey(Content, Lines, ASection, AKey);
    if (!Place.KeyLineIndex)
        return {};
    const TLine &Line = Lines[*Place.KeyLineIndex];
    const std::string_view Value =
        Unquoted(KeyLine(Content.substr(Line.Start, Line.Length))->Value);
    return std::string(Value.substr(0, MaxValueLength));
}

void WriteIniStrings(const std::string &AFileName, const std::string &ASection,
                     const TIniValues &AValues) {
    const std::optional<std::string> Target = FollowLinks(AFileName);
    if (!Target)
        throw EWriteError(AFileName, std::strerror(ELOOP));
    const TFolderLock Lock(FolderOf(*Target));
    if (Lock.TimedOut())
        throw EWriteError(AFileName, LockedReason);
    std::string Why;
    const std::optional<TSettingsFile> Old = ReadSettingsFile(*Target, &Why);
    if (!Old)
        throw EWriteError(AFileName, Why);
    std::string New = Old->Content;
    for (const auto &[Key, Value] : AValues)
        New = WithKey(New, ASection, Key, Value);
    if (New.size() > MaxIniFileSize)
        throw EWriteError(AFileName, TooLargeReason);
    if (const TWriteResult Failure = WriteWholeFile(*Target, New))
        throw EWriteError(AFileName, Failure->StateUnknown ? StateUnknownReason : Failure->Reason);
}

void WriteIniString(const std::string &AFileName, const std::string &ASection,
                    const std::string &AKey, const std::string &AValue) {
    WriteIniStrings(AFileName, ASection, {{AKey, AValue}});
}
