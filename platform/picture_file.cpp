#include "platform/picture_file.h"

#include "platform/bmp_reader.h"
#include "platform/png_reader.h"

#include <QFile>

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QImage LoadPictureFile(const QString &AFileName) {
    // Non-blocking, as the BMP reader opens it, so that a named pipe cannot hang the program.
    const int Handle =
        ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    std::array<char, 8> Head{};
    struct stat Status {};
    if (Handle >= 0 && ::fstat(Handle, &Status) == 0 && S_ISREG(Status.st_mode) &&
        ::pread(Handle, Head.data(), Head.size(), 0) == static_cast<ssize_t>(Head.size()) &&
        HasPngSignature(Head.data(), Head.size())) {
        QFile File;
        if (File.open(Handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return DecodePng(File, ImageMemoryLimit());
    }
    if (Handle >= 0)
        ::close(Handle);
    // Whatever could not be opened or read is the BMP reader's to report.
    return LoadBitmapFile(AFileName);
}
