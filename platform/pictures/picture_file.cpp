// SPDX-License-Identifier: MIT
#include "platform/pictures/picture_file.h"

#include "core/file_writer.h"
#include "platform/pictures/bmp_reader.h"
#include "platform/pictures/picture_memory.h"
#include "platform/pictures/png_reader.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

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
    const TFileDescriptor File(Handle);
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
