// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <stop_token>

// The file cannot be opened for reading, or is no regular file.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture that cannot be made: too large for the memory there is, or for Qt.
class EPictureSize : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading stopped on request.
class ECancelled : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("Cancelled") {}
};

// What to read of a picture file.
struct TPictureRequest {
    // The most bytes the new picture may take.
    std::uint64_t MemoryLimit = std::numeric_limits<std::uint64_t>::max();
    // Empty: the whole picture. Otherwise a sample, every n-th row and column from the top-left
    // pixel, that fits in Bound.
    QSize Bound{};
    std::stop_token Stop{};
};

// The picture read, or its sample, and the size of the whole picture.
struct TPictureRead {
    QImage Picture;
    QSize Size;
};

// Reads a picture file as "Open BMP" opens it: a file that begins with the PNG signature as a
// PNG, every other file as a Windows BMP, whatever its name's extension; an empty file is an
// empty picture. Only regular files are read. ABound and AStop as in
// TPictureRequest; the memory limit is what AvailablePictureMemory gives.
TPictureRead LoadPictureFile(const QString &AFileName, QSize ABound = {},
                             std::stop_token AStop = {});

// The bytes a new picture can take now: the least of the system's available memory, what the
// process's control groups (v2) still allow, and what its address-space limit leaves.
std::uint64_t AvailablePictureMemory();

// The bytes an AWidth x AHeight picture in AFormat takes, each row padded to 32 bits.
std::uint64_t PictureBytes(std::int64_t AWidth, std::int64_t AHeight, QImage::Format AFormat);

// Every how many rows and columns a picture of ASize is sampled to fit in ABound; 1 for an
// empty bound. The sample, from the top-left pixel, is SampledSize(ASize, step).
int SampleStep(QSize ASize, QSize ABound);
QSize SampledSize(QSize ASize, int AStep);

// Throws EPictureSize, naming the size, unless Qt can make an AWidth x AHeight picture in
// AFormat that takes at most AMemoryLimit bytes.
void CheckPictureSize(std::int64_t AWidth, std::int64_t AHeight, QImage::Format AFormat,
                      std::uint64_t AMemoryLimit);
