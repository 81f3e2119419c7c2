// SPDX-License-Identifier: MIT
#include "core/ini_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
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

std::function<bool(std::string_view)> &FaultSeam() {
    static std::function<bool(std::string_view)> Seam;
    return Seam;
}

// Whether a step of a write is to fail, for the tests' seam; errno as a failed write sets it.
bool Faulted(std::string_view AStep) {
    if (!FaultSeam() || !FaultSeam()(AStep))
        return false;
    errno = EIO;
    return true;
}

class TDescriptor {
public:
    explicit TDescriptor(int AFd) : FFd(AFd) {}
    ~TDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Get() const { return FFd; }
    // Closes now, so that a failure to close counts as a failed write.
    bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

struct TSettingsFile {
    bool Exists = false;
    struct stat Status {};
    std::string Content;
};

// The file as a settings file: missing, or a regular file of at most MaxIniFileSize bytes.
// Nothing when it exists but is something else or cannot be read. Opening never waits, so a
// named pipe or a device is only looked at, never read.
std::optional<TSettingsFile> ReadSettingsFile(const std::string &AFileName) {
    const TDescriptor File(::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (File.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TSettingsFile{};
        return std::nullopt;
    }
    TSettingsFile Result;
    Result.Exists = true;
    if (::fstat(File.Get(), &Result.Status) != 0 || !S_ISREG(Result.Status.st_mode) ||
        static_cast<std::size_t>(Result.Status.st_size) > MaxIniFileSize)
        return std::nullopt;
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(File.Get(), Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return std::nullopt;
        if (Count == 0)
            return Result;
        Result.Content.append(Buffer, static_cast<std::size_t>(Count));
        if (Result.Content.size() > MaxIniFileSize) // grown while being read
            return std::nullopt;
    }
}

// The file a name stands for: symbolic links followed, also to a target that does not exist
// yet. Nothing for a loop of links.
std::optional<std::string> LinkTarget(const std::string &AFileName) {
    std::string Path = AFileName;
    for (int Hops = 0; Hops < 40; ++Hops) {
        char Buffer[PATH_MAX];
        const ssize_t Length = ::readlink(Path.c_str(), Buffer, sizeof Buffer);
        if (Length < 0)
            return Path;
        const std::string Target(Buffer, static_cast<std::size_t>(Length));
        const std::size_t Slash = Path.rfind('/');
        Path = Target.starts_with('/') || Slash == std::string::npos
                   ? Target
                   : Path.substr(0, Slash + 1) + Target;
    }
    return std::nullopt;
}

bool WriteAll(int AFd, std::string_view AData) {
    off_t Offset = 0;
    while (!AData.empty()) {
        const ssize_t Count = ::pwrite(AFd, AData.data(), AData.size(), Offset);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return false;
        AData.remove_prefix(static_cast<std::size_t>(Count));
        Offset += Count;
    }
    return true;
}

std::string TemporaryName(const std::string &AFolder) {
    static std::atomic<unsigned> Counter = 0;
    return AFolder + "/.tavrel-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++) +
           ".tmp";
}

enum TReplaceResult { rrReplaced, rrIdentityWouldChange, rrFailed };

// Writes the new content beside the file, puts it on disk and renames it over the file, so
// that the file is always either wholly old or wholly new. AOld is the file being replaced, or
// null for a new file. Gives up before touching anything when the new file could not have the
// old one's owner and group.
TReplaceResult ReplaceFile(const std::string &AFileName, const std::string &AContent,
                           const struct stat *AOld) {
    const std::string Folder = FolderOf(AFileName);
    std::string Temporary;
    int Fd = -1;
    for (int Attempt = 0; Attempt < 100 && Fd < 0; ++Attempt) {
        Temporary = TemporaryName(Folder);
        Fd = Faulted("create")
                 ? -1
                 : ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd < 0 && errno != EEXIST)
            break;
    }
    if (Fd < 0)
        return rrFailed;
    TDescriptor File(Fd);

    if (AOld) {
        struct stat New {};
        if (::fstat(Fd, &New) != 0 || ((New.st_uid != AOld->st_uid || New.st_gid != AOld->st_gid) &&
                                       ::fchown(Fd, AOld->st_uid, AOld->st_gid) != 0)) {
            ::unlink(Temporary.c_str());
            return rrIdentityWouldChange;
        }
    }
    bool Written = (!AOld || ::fchmod(Fd, AOld->st_mode & 07777) == 0) && !Faulted("write") &&
                   WriteAll(Fd, AContent) && !Faulted("sync") && ::fsync(Fd) == 0;
    Written = File.Close() && Written;
    if (!Written || Faulted("rename") || ::rename(Temporary.c_str(), AFileName.c_str()) != 0) {
        ::unlink(Temporary.c_str());
        return rrFailed;
    }
    // The rename itself reaches the disk with the folder; a file system that cannot sync a
    // folder still holds a complete file.
    const TDescriptor FolderFile(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FolderFile.Get() >= 0)
        ::fsync(FolderFile.Get());
    return rrReplaced;
}

// Rewrites the file that AOld describes, as careful editors do when a new file could not take
// its place. Room for a longer content is taken first, so that a full disk fails before the
// old content is touched.
bool RewriteInPlace(const std::string &AFileName, const std::string &AContent,
                    const struct stat &AOld) {
    TDescriptor File(::open(AFileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat Now {};
    if (File.Get() < 0 || ::fstat(File.Get(), &Now) != 0 || Now.st_dev != AOld.st_dev ||
        Now.st_ino != AOld.st_ino)
        return false;
    const auto Size = static_cast<off_t>(AContent.size());
    if (Size > Now.st_size && ::fallocate(File.Get(), FALLOC_FL_KEEP_SIZE, 0, Size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    const bool Written = !Faulted("write") && WriteAll(File.Get(), AContent) &&
                         !Faulted("truncate") && ::ftruncate(File.Get(), Size) == 0 &&
                         !Faulted("sync") && ::fsync(File.Get()) == 0;
    return File.Close() && Written;
}

// Root may write anything; a file that nobody may write stays unwritten all the same.
bool MayWrite(const std::string &AFileName, const struct stat &AStatus) {
    return (AStatus.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, AFileName.c_str(), W_OK, AT_EACCESS) == 0;
}

bool KeepsIdentityWhenReplaced(const std::string &AFileName, const struct stat &AStatus) {
    return AStatus.st_nlink == 1 &&
           ::faccessat(AT_FDCWD, FolderOf(AFileName).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool WriteFile(const std::string &AFileName, const std::string &AContent,
               const TSettingsFile &AOld) {
    if (!AOld.Exists)
        return ReplaceFile(AFileName, AContent, nullptr) == rrReplaced;
    if (!MayWrite(AFileName, AOld.Status))
        return false;
    if (KeepsIdentityWhenReplaced(AFileName, AOld.Status))
        switch (ReplaceFile(AFileName, AContent, &AOld.Status)) {
        case rrReplaced:
            return true;
        case rrFailed:
            return false;
        case rrIdentityWouldChange:
            break;
        }
    return RewriteInPlace(AFileName, AContent, AOld.Status);
}

} // namespace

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
                     const TIniValues &AValues, const std::string &AStartFileName) {
    const std::optional<std::string> Target = LinkTarget(AFileName);
    const std::optional<TSettingsFile> Old =
        Target ? ReadSettingsFile(*Target) : std::optional<TSettingsFile>();
    if (!Old)
        throw EWriteError(AFileName);
    std::string New = Old->Content;
    if (!Old->Exists && !AStartFileName.empty())
        if (const std::optional<TSettingsFile> Start = ReadSettingsFile(AStartFileName))
            New = Start->Content;
    for (const auto &[Key, Value] : AValues)
        New = WithKey(New, ASection, Key, Value);
    if (!WriteFile(*Target, New, *Old))
        throw EWriteError(AFileName);
}

void WriteIniString(const std::string &AFileName, const std::string &ASection,
                    const std::string &AKey, const std::string &AValue) {
    WriteIniStrings(AFileName, ASection, {{AKey, AValue}});
}

void SetIniWriteFaultSeam(std::function<bool(std::string_view AStep)> ASeam) {
    FaultSeam() = std::move(ASeam);
}

std::string FolderOf(const std::string &AFileName) {
    const std::size_t Slash = AFileName.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : AFileName.substr(0, Slash);
}
