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

// What memory.max leaves above memory.current, in the process's cgroup v2 and each one above it.
std::uint64_t CgroupMemoryLeft() {
    std::ifstream Groups("/proc/self/cgroup");
    std::string Line, Group;
    while (std::getline(Groups, Line))
        if (Line.rfind("0::", 0) == 0)
            Group = Line.substr(3);
    if (Group.empty())
        return Unlimited;
    // The cgroup2 mount: "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS... - cgroup2 ...".
    std::ifstream Mounts("/proc/self/mountinfo");
    std::filesystem::path MountPoint;
    std::string Root;
    while (std::getline(Mounts, Line)) {
        const auto Separator = Line.find(" - ");
        if (Separator == std::string::npos || Line.compare(Separator + 3, 8, "cgroup2 ") != 0)
            continue;
        std::istringstream Fields(Line);
        std::string Id, Parent, Device, Point;
        Fields >> Id >> Parent >> Device >> Root >> Point;
        MountPoint = Point;
        break;
    }
    if (MountPoint.empty() || Group.rfind(Root, 0) != 0)
        return Unlimited;
    const std::filesystem::path Relative =
        std::filesystem::path(Group.substr(Root.size())).relative_path();
    std::filesystem::path Folder = Relative.empty() ? MountPoint : MountPoint / Relative;
    std::uint64_t Least = Unlimited;
    for (;;) {
        const std::uint64_t Maximum = ReadNumber(Folder / "memory.max");
        if (Maximum != Unlimited) {
            std::uint64_t Current = ReadNumber(Folder / "memory.current");
            Current = Current == Unlimited ? 0 : Current;
            Least = std::min(Least, Current > Maximum ? 0 : Maximum - Current);
        }
        if (Folder == MountPoint || Folder.parent_path() == Folder)
            break;
        Folder = Folder.parent_path();
    }
    return Least;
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
    return std::min({MemAvailable(), CgroupMemoryLeft(), AddressSpaceLeft()});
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

TPictureRead LoadPictureFile(const QString &AFileName, QSize ABound, std::stop_token AStop) {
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
    const TPictureRequest Request{
        .MemoryLimit = AvailablePictureMemory(), .Bound = ABound, .Stop = std::move(AStop)};
    // The content decides, not the name: a PNG is a PNG whatever it is called.
    std::array<char, 8> Head{};
    if (::pread(Handle, Head.data(), Head.size(), 0) == static_cast<ssize_t>(Head.size()) &&
        HasPngSignature(Head.data(), Head.size())) {
        QFile Png;
        if (!Png.open(Handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            CannotOpen(AFileName, EIO);
        return DecodePng(Png, Request);
    }
    return ReadBitmapFile(Handle, static_cast<std::uint64_t>(Status.st_size), Request);
}
