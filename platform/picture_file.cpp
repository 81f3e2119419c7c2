// SPDX-License-Identifier: MIT
#include "platform/picture_file.h"

#include "platform/bmp_reader.h"
#include "platform/png_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

class TFileHandle {
public:
    explicit TFileHandle(int AHandle) : FHandle(AHandle) {}
    ~TFileHandle() { ::close(FHandle); }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;

private:
    int FHandle;
};

std::string WithoutTrailingStops(std::string AText) {
    while (!AText.empty() && (AText.back() == '.' || AText.back() == ' '))
        AText.pop_back();
    return AText;
}

[[noreturn]] void CannotOpen(const QString &AFileName, int AErrorCode) {
    const QString FullPath = QFileInfo(AFileName).absoluteFilePath();
    throw EFOpenError("Cannot open file \"" + FullPath.toStdString() + "\". " +
                      WithoutTrailingStops(std::strerror(AErrorCode)));
}

void CheckRegularFile(const QString &AFileName, int AResult, const struct stat &AStatus) {
    if (AResult != 0)
        CannotOpen(AFileName, errno);
    if (S_ISDIR(AStatus.st_mode))
        CannotOpen(AFileName, EISDIR);
    if (!S_ISREG(AStatus.st_mode))
        CannotOpen(AFileName, ENOTSUP);
}

// "MemAvailable:  24251108 kB" from /proc/meminfo.
std::uint64_t MemAvailable() {
    std::ifstream Info("/proc/meminfo");
    std::string Key;
    std::uint64_t Kilobytes = 0;
    std::string Unit;
    while (Info >> Key >> Kilobytes >> Unit)
        if (Key == "MemAvailable:")
            return Kilobytes * 1024;
    return Unlimited;
}

std::uint64_t ReadNumber(const std::filesystem::path &APath) {
    std::ifstream File(APath);
    std::string Text;
    if (!(File >> Text) || Text == "max")
        return Unlimited;
    try {
        return std::stoull(Text);
    } catch (const std::exception &) {
        return Unlimited;
    }
}

// The value of AKey ("inactive_file 12345") in a memory.stat file; 0 when missing.
std::uint64_t StatValue(const std::filesystem::path &APath, const std::string &AKey) {
    std::ifstream File(APath);
    std::string Key;
    std::uint64_t Value = 0;
    while (File >> Key >> Value)
        if (Key == AKey)
            return Value;
    return 0;
}

// What ALimit leaves beside AUsed bytes in use, of which AReclaimable the kernel can drop
// (file pages not used lately).
std::uint64_t Left(std::uint64_t ALimit, std::uint64_t AUsed, std::uint64_t AReclaimable) {
    if (ALimit == Unlimited)
        return Unlimited;
    const std::uint64_t Used = AUsed == Unlimited ? 0 : AUsed - std::min(AUsed, AReclaimable);
    return Used > ALimit ? 0 : ALimit - Used;
}

bool HasItem(const std::string &AList, const std::string &AItem) {
    std::istringstream Items(AList);
    std::string Item;
    while (std::getline(Items, Item, ','))
        if (Item == AItem)
            return true;
    return false;
}

// Where AGroup (a path inside the hierarchy) lies: the mount point of the file-system type AType
// that carries AOption among its options (any when empty), and the group's path under it; found
// in the text of /proc/self/mountinfo: "ID PARENT MAJ:MIN ROOT MOUNTPOINT ... - TYPE SOURCE
// OPTIONS".
struct TGroupPlace {
    std::filesystem::path MountPoint; // empty: not mounted
    std::filesystem::path Relative;
};

TGroupPlace GroupPlace(const std::string &AMountInfo, const std::string &AType,
                       const std::string &AOption, const std::string &AGroup) {
    std::istringstream Mounts(AMountInfo);
    std::string Line;
    while (std::getline(Mounts, Line)) {
        const auto Separator = Line.find(" - ");
        if (Separator == std::string::npos)
            continue;
        std::istringstream Fields(Line), After(Line.substr(Separator + 3));
        std::string Id, Parent, Device, Root, Point, Type, Source, Options;
        Fields >> Id >> Parent >> Device >> Root >> Point;
        After >> Type >> Source >> Options;
        if (Type != AType || (!AOption.empty() && !HasItem(Options, AOption)) ||
            AGroup.rfind(Root, 0) != 0)
            continue;
        return {Point, std::filesystem::path(AGroup.substr(Root.size())).relative_path()};
    }
    return {};
}

} // namespace

std::uint64_t ControlGroupMemoryLeft(const std::string &ACgroups, const std::string &AMountInfo) {
    std::istringstream Groups(ACgroups);
    std::string Line;
    std::uint64_t Least = Unlimited;
    while (std::getline(Groups, Line)) {
        // "HIERARCHY:CONTROLLERS:PATH"; cgroup v2 is "0::PATH".
        const auto First = Line.find(':'), Second = Line.find(':', First + 1);
        if (First == std::string::npos || Second == std::string::npos)
            continue;
        const std::string Controllers = Line.substr(First + 1, Second - First - 1);
        const std::string Group = Line.substr(Second + 1);
        if (Line.compare(0, Second + 1, "0::") == 0) {
            // memory.max holds for the group and everything under it, at every level.
            const TGroupPlace Place = GroupPlace(AMountInfo, "cgroup2", "", Group);
            if (Place.MountPoint.empty())
                continue;
            for (std::filesystem::path Relative = Place.Relative;;
                 Relative = Relative.parent_path()) {
                const std::filesystem::path Folder = Place.MountPoint / Relative;
                Least = std::min(Least, Left(ReadNumber(Folder / "memory.max"),
                                             ReadNumber(Folder / "memory.current"),
                                             StatValue(Folder / "memory.stat", "inactive_file")));
                if (Relative.empty())
                    break;
            }
        } else if (HasItem(Controllers, "memory")) {
            // cgroup v1: the group's own limit, or a tighter one above it, against its usage.
            const TGroupPlace Place = GroupPlace(AMountInfo, "cgroup", "memory", Group);
            if (Place.MountPoint.empty())
                continue;
            const std::filesystem::path Folder = Place.MountPoint / Place.Relative;
            const std::uint64_t Above =
                StatValue(Folder / "memory.stat", "hierarchical_memory_limit");
            Least = std::min(Least, Left(std::min(ReadNumber(Folder / "memory.limit_in_bytes"),
                                                  Above == 0 ? Unlimited : Above),
                                         ReadNumber(Folder / "memory.usage_in_bytes"),
                                         StatValue(Folder / "memory.stat", "total_inactive_file")));
        }
    }
    return Least;
}

namespace {

std::string FileText(const char *APath) {
    std::ifstream File(APath);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// What RLIMIT_AS leaves beside the address space in use.
std::uint64_t AddressSpaceLeft() {
    rlimit Limit{};
    if (::getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    std::ifstream Statm("/proc/self/statm");
    std::uint64_t Pages = 0;
    Statm >> Pages;
    const std::uint64_t Used = Pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return Limit.rlim_cur > Used ? Limit.rlim_cur - Used : 0;
}

// "4.0 GiB", "1.5 MiB", "12.0 KiB": the largest unit that keeps a whole number before the point.
std::string SizeText(std::uint64_t ABytes) {
    static const char *const Units[] = {"KiB", "MiB", "GiB", "TiB"};
    double Value = static_cast<double>(ABytes) / 1024;
    std::size_t Unit = 0;
    while (Unit + 1 < std::size(Units) && Value >= 1023.95) {
        Value /= 1024;
        ++Unit;
    }
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f %s", Value, Units[Unit]);
    return Text;
}

} // namespace

std::uint64_t AvailablePictureMemory() {
    return std::min(
        {MemAvailable(),
         ControlGroupMemoryLeft(FileText("/proc/self/cgroup"), FileText("/proc/self/mountinfo")),
         AddressSpaceLeft()});
}

std::uint64_t PictureBytes(std::int64_t AWidth, std::int64_t AHeight, QImage::Format AFormat) {
    const std::uint64_t Depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    return (static_cast<std::uint64_t>(AWidth) * Depth + 31) / 32 * 4 *
           static_cast<std::uint64_t>(AHeight);
}

int SampleStep(QSize ASize, QSize ABound) {
    if (ABound.isEmpty())
        return 1;
    return std::max((ASize.width() - 1) / ABound.width() + 1,
                    (ASize.height() - 1) / ABound.height() + 1);
}

QSize SampledSize(QSize ASize, int AStep) {
    return {(ASize.width() - 1) / AStep + 1, (ASize.height() - 1) / AStep + 1};
}

void CheckPictureSize(std::int64_t AWidth, std::int64_t AHeight, QImage::Format AFormat,
                      std::uint64_t AMemoryLimit) {
    const std::string Size = std::to_string(AWidth) + " x " + std::to_string(AHeight);
    const int Depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    // Qt's own limits: a row's bits must fit in an int, and the sizes in an int each.
    if (AWidth > (INT_MAX - 31) / Depth || AHeight > INT_MAX)
        throw EPictureSize("Picture too large: " + Size);
    const std::uint64_t Bytes = PictureBytes(AWidth, AHeight, AFormat);
    if (Bytes > AMemoryLimit)
        throw EPictureSize("Not enough memory for a " + Size + " picture (" + SizeText(Bytes) +
                           ")");
}

TPictureRead LoadPictureFile(const QString &AFileName, QSize ABound, std::stop_token AStop,
                             std::function<void(double AFraction)> AProgress) {
    const QByteArray Name = QFile::encodeName(AFileName);
    // Looked at before opening, so that opening a device or a named pipe has no effect; opened
    // non-blocking, so that one put in place meanwhile cannot hang the program either.
    struct stat Status {};
    CheckRegularFile(AFileName, ::stat(Name.constData(), &Status), Status);
    const int Handle = ::open(Name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0)
        CannotOpen(AFileName, errno);
    const TFileHandle File(Handle);
    CheckRegularFile(AFileName, ::fstat(Handle, &Status), Status);
    ::posix_fadvise(Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    const TPictureRequest Request{.MemoryLimit = AvailablePictureMemory(),
                                  .Bound = ABound,
                                  .Stop = std::move(AStop),
                                  .Progress = std::move(AProgress)};
    // The content decides, not the name: a PNG is a PNG whatever it is called.
    std::array<char, 8> Head{};
    if (::pread(Handle, Head.data(), Head.size(), 0) == static_cast<ssize_t>(Head.size()) &&
        HasPngSignature(Head.data(), Head.size()))
        return ReadPngFile(Handle, Request);
    return ReadBitmapFile(Handle, static_cast<std::uint64_t>(Status.st_size), Request);
}
