// SPDX-License-Identifier: MIT
#include "platform/printing/page_file_check.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A PDF ends with its trailer: "startxref", the offset of its cross-reference table, "%%EOF".
bool PdfIsComplete(int AFile, off_t ASize) {
    constexpr off_t TailSize = 64;
    if (ASize < TailSize)
        return false;
    char Tail[TailSize + 1] = {};
    if (::pread(AFile, Tail, TailSize, ASize - TailSize) != TailSize)
        return false;
    const char *Start = std::strstr(Tail, "startxref");
    if (!Start || !std::strstr(Start, "%%EOF"))
        return false;
    const long long Offset = std::atoll(Start + std::strlen("startxref"));
    char Table[4] = {};
    return Offset > 0 && Offset < ASize - TailSize &&
           ::pread(AFile, Table, sizeof Table, Offset) == sizeof Table &&
           std::memcmp(Table, "xref", 4) == 0;
}

// The writer of the PDF keeps its write errors to itself; writing on at the end of the file
// meets the same error again.
std::string WriteErrorAtEnd(int AFile, off_t ASize) {
    const std::vector<char> Block(64 * 1024);
    if (::pwrite(AFile, Block.data(), Block.size(), ASize) < 0 || ::fsync(AFile) != 0)
        return std::strerror(errno);
    return std::string();
}

} // namespace

bool PageIsWhole(const QString &AFile, std::string &AReason) {
    const int File = ::open(QFile::encodeName(AFile).constData(), O_RDWR | O_CLOEXEC);
    if (File < 0) {
        AReason = std::strerror(errno);
        return false;
    }
    struct stat Status;
    bool Whole = false;
    if (::fstat(File, &Status) != 0)
        AReason = std::strerror(errno);
    else if (!PdfIsComplete(File, Status.st_size))
        AReason = WriteErrorAtEnd(File, Status.st_size);
    else
        Whole = true;
    ::close(File);
    return Whole;
}
