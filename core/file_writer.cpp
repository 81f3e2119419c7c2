// SPDX-License-Identifier: MIT
#include "core/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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

TWriteFailure SystemFailure(int AError, bool AStateUnknown = false) {
    return {std::strerror(AError), AStateUnknown};
}

// What a file is to hold: bytes, or the whole content of an open file.
struct TSource {
    std::string_view Bytes;
    int Fd = -1;
    off_t Size = 0;

    off_t Length() const { return Fd >= 0 ? Size : static_cast<off_t>(Bytes.size()); }
};

bool WriteAll(int AFd, std::string_view AData, off_t AOffset = 0) {
    while (!AData.empty()) {
        const ssize_t Count = ::pwrite(AFd, AData.data(), AData.size(), AOffset);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return false;
        AData.remove_prefix(static_cast<std::size_t>(Count));
        AOffset += Count;
    }
    return true;
}

// Reads exactly ASize bytes from the start of the file; false when there are fewer.
bool ReadAll(int AFd, std::string &AData, off_t ASize) {
    AData.resize(static_cast<std::size_t>(ASize));
    off_t Done = 0;
    while (Done < ASize) {
        const ssize_t Count =
            ::pread(AFd, AData.data() + Done, static_cast<std::size_t>(ASize - Done), Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return false;
        if (Count == 0) {
            errno = EIO; // shrunk while being read
            return false;
        }
        Done += Count;
    }
    return true;
}

bool CopyInto(int AFd, const TSource &ASource) {
    if (ASource.Fd < 0)
        return WriteAll(AFd, ASource.Bytes);
    std::vector<char> Buffer(1 << 20);
    for (off_t Offset = 0; Offset < ASource.Size;) {
        const auto Wanted =
            static_cast<std::size_t>(std::min<off_t>(ASource.Size - Offset, off_t(Buffer.size())));
        const ssize_t Count = ::pread(ASource.Fd, Buffer.data(), Wanted, Offset);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0) {
            if (Count == 0)
                errno = EIO;
            return false;
        }
        if (!WriteAll(AFd, std::string_view(Buffer.data(), static_cast<std::size_t>(Count)),
                      Offset))
            return false;
        Offset += Count;
    }
    return true;
}

bool InGroup(gid_t AGroup) {
    if (::getegid() == AGroup)
        return true;
    const int Count = ::getgroups(0, nullptr);
    std::vector<gid_t> Groups(static_cast<std::size_t>(std::max(Count, 0)));
    if (Count <= 0 || ::getgroups(Count, Groups.data()) != Count)
        return false;
    for (const gid_t Group : Groups)
        if (Group == AGroup)
            return true;
    return false;
}

// How a file will be written.
struct TPlan {
    bool Exists = false;
    struct stat Old {};
    // Empty when a new file can take the old one's place.
    std::string WhyNotReplaced;
};

std::string WhyNotReplaced(const std::string &ATarget, const struct stat &AOld) {
    if (AOld.st_nlink != 1)
        return "it has another hard link";
    const std::string Folder = FolderOf(ATarget);
    struct stat FolderStatus {};
    if (::faccessat(AT_FDCWD, Folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
        ::stat(Folder.c_str(), &FolderStatus) != 0)
        return "its folder cannot be written";
    const uid_t User = ::geteuid();
    if (User == 0)
        return {};
    if ((FolderStatus.st_mode & S_ISVTX) && AOld.st_uid != User && FolderStatus.st_uid != User)
        return "its folder lets only its owner replace it";
    const bool GroupComesWithTheFolder =
        (FolderStatus.st_mode & S_ISGID) && FolderStatus.st_gid == AOld.st_gid;
    if (AOld.st_uid != User || !(GroupComesWithTheFolder || InGroup(AOld.st_gid)))
        return "its owner could not be kept";
    return {};
}

TWriteResult PlanWrite(const std::string &ATarget, TPlan &APlan) {
    if (::stat(ATarget.c_str(), &APlan.Old) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return SystemFailure(errno);
    }
    APlan.Exists = true;
    if (S_ISDIR(APlan.Old.st_mode))
        return SystemFailure(EISDIR);
    if (!S_ISREG(APlan.Old.st_mode))
        return TWriteFailure{"Not a regular file"};
    if ((APlan.Old.st_mode & 0222) == 0)
        return TWriteFailure{"it is read-only"};
    if (::faccessat(AT_FDCWD, ATarget.c_str(), W_OK, AT_EACCESS) != 0)
        return SystemFailure(errno);
    APlan.WhyNotReplaced = WhyNotReplaced(ATarget, APlan.Old);
    return std::nullopt;
}

bool Replaceable(const TPlan &APlan) {
    return !APlan.Exists || APlan.WhyNotReplaced.empty();
}

TWriteFailure TooLargeForInPlace(const TPlan &APlan) {
    return {"it cannot be replaced (" + APlan.WhyNotReplaced +
            ") and is too large to rewrite in place"};
}

constexpr std::string_view TemporaryPrefix = ".tavrel-", TemporarySuffix = ".tmp";

bool IsTemporaryName(std::string_view AName) {
    return (AName.starts_with(TemporaryPrefix) && AName.ends_with(TemporarySuffix)) ||
           AName.starts_with(JobFilePrefix);
}

// A new empty file in AFolder, hidden, with a short name whatever the target's, locked for as
// long as the descriptor returned stays open. Abandoned ones are cleared from the folder first.
int CreateTemporary(const std::string &AFolder, mode_t AMode, std::string &AName) {
    static std::atomic<unsigned> Counter = 0;
    RemoveAbandonedTemporaries(AFolder);
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        AName = AFolder + "/" + std::string(TemporaryPrefix) + std::to_string(::getpid()) + "-" +
                std::to_string(Counter++) + std::string(TemporarySuffix);
        if (Faulted("create"))
            return -1;
        const int Fd = ::open(AName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
        if (Fd >= 0)
            ::flock(Fd, LOCK_EX | LOCK_NB); // a file system without locks keeps it unlocked
        if (Fd >= 0 || errno != EEXIST)
            return Fd;
    }
    return -1;
}

mode_t TemporaryMode(const TPlan &APlan) {
    return APlan.Exists ? APlan.Old.st_mode & 0777 : 0666;
}

// Puts the content into a new file beside ATarget and renames it over ATarget. AReady names such
// a file that already holds the content, or is empty. Nothing when the new file could not take
// the old one's owner and group: then nothing has changed.
std::optional<TWriteResult> Replace(const std::string &ATarget, const TPlan &APlan,
                                    const TSource &ASource, const std::string &AReady) {
    const std::string Folder = FolderOf(ATarget);
    std::string Temporary = AReady;
    const int Fd = AReady.empty() ? CreateTemporary(Folder, TemporaryMode(APlan), Temporary)
                                  : ::open(AReady.c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0)
        return SystemFailure(errno);
    TFileDescriptor File(Fd);
    const auto Fail = [&](int AError) -> std::optional<TWriteResult> {
        ::unlink(Temporary.c_str());
        return SystemFailure(AError);
    };
    if (APlan.Exists) {
        struct stat New {};
        if (::fstat(Fd, &New) != 0)
            return Fail(errno);
        if ((New.st_uid != APlan.Old.st_uid || New.st_gid != APlan.Old.st_gid) &&
            (Faulted("chown") || ::fchown(Fd, APlan.Old.st_uid, APlan.Old.st_gid) != 0)) {
            ::unlink(Temporary.c_str());
            return std::nullopt;
        }
        if (::fchmod(Fd, APlan.Old.st_mode & 07777) != 0)
            return Fail(errno);
    }
    if (AReady.empty() && (!CopyInto(Fd, ASource) || Faulted("write")))
        return Fail(errno);
    if (::fsync(Fd) != 0 || Faulted("sync"))
        return Fail(errno);
    if (!File.Close())
        return Fail(errno);
    if (Faulted("rename") || ::rename(Temporary.c_str(), ATarget.c_str()) != 0)
        return Fail(errno);
    // The rename itself reaches the disk with the folder; a file system that cannot sync a
    // folder still holds a complete file.
    const TFileDescriptor FolderFile(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (FolderFile.Get() >= 0)
        ::fsync(FolderFile.Get());
    return TWriteResult();
}

std::string SystemTemporaryFolder() {
    const char *System = std::getenv("TMPDIR");
    return System && System[0] == '/' ? System : "/tmp";
}

// Where the old content of a file rewritten in place waits until the new content is on disk:
// beside the file, or where its folder cannot be written in the system's temporary folder;
// named after the file's device and inode, and holding the file's name, so that a later write
// or read of that file finds it and no other file takes it for its own.
constexpr std::string_view BackupSuffix = ".bak";

std::vector<std::string> BackupNames(const std::string &ATarget, const struct stat &AFile) {
    const std::string Name = "/.tavrel-" + std::to_string(AFile.st_dev) + "-" +
                             std::to_string(AFile.st_ino) + std::string(BackupSuffix);
    return {FolderOf(ATarget) + Name, SystemTemporaryFolder() + Name};
}

std::string BackupHeader(const std::string &ATarget) {
    return "tavrel backup of " + std::to_string(ATarget.size()) + " " + ATarget + "\n";
}

// The old content kept in a backup of ATarget, and the backup's name.
struct TBackup {
    std::string Name, Content;
};
std::optional<TBackup> FindBackup(const std::string &ATarget, const struct stat &AFile) {
    const std::string Header = BackupHeader(ATarget);
    for (const std::string &Name : BackupNames(ATarget, AFile)) {
        const TFileDescriptor File(::open(Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat Status {};
        std::string Content;
        if (File.Get() < 0 || ::fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
            Status.st_uid != ::geteuid() ||
            Status.st_size > off_t(MaxInPlaceSize + Header.size()) ||
            !ReadAll(File.Get(), Content, Status.st_size) || !Content.starts_with(Header))
            continue;
        return TBackup{Name, Content.substr(Header.size())};
    }
    return std::nullopt;
}

void SyncFolderOf(const std::string &AFileName) {
    const TFileDescriptor Folder(
        ::open(FolderOf(AFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Folder.Get() >= 0)
        ::fsync(Folder.Get());
}

// Puts AOld aside, whole and on disk, before the file is touched: a new file renamed to the
// backup's name once synced, so that a backup that exists is complete. Its name, or empty and
// errno set.
std::string KeepAside(const std::string &ATarget, const struct stat &AFile,
                      const std::string &AOld) {
    const std::string Header = BackupHeader(ATarget);
    for (const std::string &Name : BackupNames(ATarget, AFile)) {
        if (Faulted("backup"))
            return {};
        std::string Temporary;
        TFileDescriptor File(CreateTemporary(FolderOf(Name), 0600, Temporary));
        if (File.Get() < 0)
            continue;
        if (WriteAll(File.Get(), Header + AOld) && ::fsync(File.Get()) == 0 && File.Close() &&
            ::rename(Temporary.c_str(), Name.c_str()) == 0) {
            SyncFolderOf(Name);
            return Name;
        }
        ::unlink(Temporary.c_str());
    }
    return {};
}

// After a failed write or truncate: the old content back, or the state unknown.
TWriteFailure Restore(int AFd, const std::string &AOld, int AError) {
    const bool Restored = !Faulted("restore") && WriteAll(AFd, AOld) &&
                          ::ftruncate(AFd, static_cast<off_t>(AOld.size())) == 0 &&
                          ::fsync(AFd) == 0;
    return SystemFailure(AError, !Restored);
}

// A rewrite in place that a crash interrupted may have left the new content followed by the
// old tail: the old content comes back from its backup before anything else is written.
TWriteResult RestoreInterrupted(const std::string &ATarget, const struct stat &AFile) {
    const std::optional<TBackup> Backup = FindBackup(ATarget, AFile);
    if (!Backup)
        return std::nullopt;
    const TFileDescriptor File(
        ::open(ATarget.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (File.Get() < 0 || !WriteAll(File.Get(), Backup->Content) ||
        ::ftruncate(File.Get(), off_t(Backup->Content.size())) != 0 || ::fsync(File.Get()) != 0)
        return SystemFailure(errno, true);
    ::unlink(Backup->Name.c_str());
    return std::nullopt;
}

// Rewrites the file that APlan describes, as careful editors do when a new file could not take
// its place. Room for a longer content is taken first, so that a full disk fails before the old
// content is touched; the old content is held to be put back, and kept aside on disk until the
// new content is, so that not even a crash leaves the file torn.
TWriteResult RewriteInPlace(const std::string &ATarget, const TPlan &APlan,
                            const TSource &ASource) {
    if (APlan.Old.st_size > off_t(MaxInPlaceSize) || ASource.Length() > off_t(MaxInPlaceSize))
        return TooLargeForInPlace(APlan);
    TFileDescriptor File(::open(ATarget.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat Now {};
    if (File.Get() < 0 || ::fstat(File.Get(), &Now) != 0)
        return SystemFailure(errno);
    if (Now.st_dev != APlan.Old.st_dev || Now.st_ino != APlan.Old.st_ino || !S_ISREG(Now.st_mode))
        return TWriteFailure{"it was replaced while being written"};
    if (Now.st_size > off_t(MaxInPlaceSize))
        return TooLargeForInPlace(APlan);
    std::string Old;
    if (Faulted("read") || !ReadAll(File.Get(), Old, Now.st_size))
        return SystemFailure(errno);
    const off_t Size = ASource.Length();
    if (Size > Now.st_size &&
        (Faulted("allocate") || (::fallocate(File.Get(), FALLOC_FL_KEEP_SIZE, 0, Size) != 0 &&
                                 errno != EOPNOTSUPP && errno != ENOSYS)))
        return SystemFailure(errno);
    const std::string Backup = KeepAside(ATarget, Now, Old);
    if (Backup.empty())
        return TWriteFailure{std::string("its old content could not be kept aside: ") +
                             std::strerror(errno)};
    TWriteResult Result;
    if (!CopyInto(File.Get(), ASource) || Faulted("write"))
        Result = Restore(File.Get(), Old, errno);
    else if (::ftruncate(File.Get(), Size) != 0 || Faulted("truncate"))
        Result = Restore(File.Get(), Old, errno);
    else if (::fsync(File.Get()) != 0 || Faulted("sync") || !File.Close())
        Result = SystemFailure(errno, true);
    ::unlink(Backup.c_str());
    return Result;
}

TWriteResult Write(const std::string &ATarget, const TSource &ASource, const std::string &AReady) {
    TPlan Plan;
    if (TWriteResult Failure = PlanWrite(ATarget, Plan))
        return Failure;
    if (Plan.Exists) {
        if (TWriteResult Failure = RestoreInterrupted(ATarget, Plan.Old))
            return Failure;
        ::stat(ATarget.c_str(), &Plan.Old);
    }
    if (Replaceable(Plan)) {
        // A ready file in another folder (the target could not be replaced when it was made)
        // is copied into a new one beside the target.
        const bool Beside = !AReady.empty() && FolderOf(AReady) == FolderOf(ATarget);
        if (std::optional<TWriteResult> Result =
                Replace(ATarget, Plan, ASource, Beside ? AReady : std::string()))
            return *Result;
        Plan.WhyNotReplaced = "its owner could not be kept";
    }
    return RewriteInPlace(ATarget, Plan, ASource);
}

} // namespace

TFileDescriptor::~TFileDescriptor() {
    if (FFd >= 0)
        ::close(FFd);
}

TFileDescriptor &TFileDescriptor::operator=(TFileDescriptor &&AOther) noexcept {
    if (this != &AOther) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = std::exchange(AOther.FFd, -1);
    }
    return *this;
}

void RemoveAbandonedTemporaries(const std::string &AFolder) {
    DIR *Folder = ::opendir(AFolder.c_str());
    if (!Folder)
        return;
    const uid_t User = ::geteuid();
    const time_t Now = ::time(nullptr);
    while (const dirent *Entry = ::readdir(Folder)) {
        if (!IsTemporaryName(Entry->d_name))
            continue;
        const std::string Name = AFolder + "/" + Entry->d_name;
        const TFileDescriptor File(
            ::open(Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat Status {
        }, Named{};
        if (File.Get() < 0 || ::fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
            Status.st_uid != User || Now - Status.st_mtime < AbandonedAfterS ||
            ::flock(File.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was checked, not one put in its place meanwhile.
        if (::lstat(Name.c_str(), &Named) == 0 && Named.st_dev == Status.st_dev &&
            Named.st_ino == Status.st_ino)
            ::unlink(Name.c_str());
    }
    ::closedir(Folder);
}

bool TFileDescriptor::Close() {
    return ::close(std::exchange(FFd, -1)) == 0;
}

std::optional<std::string> FollowLinks(const std::string &AFileName) {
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

TWriteResult WriteWholeFile(const std::string &ATarget, std::string_view AContent) {
    return Write(ATarget, TSource{AContent}, {});
}

TTemporaryFile CreateTemporaryFor(const std::string &ATarget) {
    TPlan Plan;
    if (TWriteResult Failure = PlanWrite(ATarget, Plan))
        return {{}, Failure, TFileDescriptor(-1)};
    if (!Replaceable(Plan) && Plan.Old.st_size > off_t(MaxInPlaceSize))
        return {{}, TooLargeForInPlace(Plan), TFileDescriptor(-1)};
    const std::string Folder = Replaceable(Plan) ? FolderOf(ATarget) : SystemTemporaryFolder();
    std::string Name;
    TFileDescriptor File(CreateTemporary(Folder, TemporaryMode(Plan), Name));
    if (File.Get() < 0)
        return {{}, SystemFailure(errno), TFileDescriptor(-1)};
    return {Name, std::nullopt, std::move(File)};
}

TWriteResult ReplaceWithTemporary(const std::string &ATarget, const std::string &ATemporary) {
    TWriteResult Result;
    {
        const TFileDescriptor File(::open(ATemporary.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat Status {};
        if (File.Get() < 0 || ::fstat(File.Get(), &Status) != 0)
            Result = SystemFailure(errno);
        else
            Result = Write(ATarget, TSource{{}, File.Get(), Status.st_size}, ATemporary);
    }
    ::unlink(ATemporary.c_str()); // gone already when it was renamed or failed beside the target
    return Result;
}

std::optional<std::string> ContentBeforeInterruptedWrite(const std::string &AFileName, int AFd) {
    struct stat Status {};
    if (::fstat(AFd, &Status) != 0)
        return std::nullopt;
    const std::optional<TBackup> Backup = FindBackup(AFileName, Status);
    if (!Backup)
        return std::nullopt;
    return Backup->Content;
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
