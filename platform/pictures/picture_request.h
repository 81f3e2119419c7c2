// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <stop_token>

// A picture that cannot be made: too large for the memory there is, or for Qt.
class EPictureSize : public EFailure {
public:
    using EFailure::EFailure;
};

// Reading stopped on request: what the user asked for, so no failure.
class ECancelled : public std::exception {
public:
    const char *what() const noexcept override { return "Cancelled"; }
};

// What to read of a picture file.
struct TPictureRequest {
    // The most bytes the new picture may take.
    std::uint64_t MemoryLimit = std::numeric_limits<std::uint64_t>::max();
    // Empty: the whole picture. Otherwise a sample, every n-th row and column from the top-left
    // pixel, that fits in Bound.
    QSize Bound{};
    // Asked between rows; a stop request ends the reading with ECancelled.
    std::stop_token Stop{};
    // Told the fraction read (0 to 1) between rows, from the reading thread; must not throw.
    std::function<void(double AFraction)> Progress{};
};

// Tells a request's Progress how much of its work is done, at most a thousand times however
// finely the work is counted. Nothing to destroy, so it may live across libpng's setjmp.
class TReadProgress {
public:
    TReadProgress(const TPictureRequest &ARequest, std::uint64_t AWork)
        : FReport(ARequest.Progress ? &ARequest.Progress : nullptr), FWork(AWork) {}
    // ACount more units of the work done.
    void Done(std::uint64_t ACount = 1) {
        const std::uint64_t Before = FDone;
        FDone = std::min(FWork, FDone + ACount);
        if (FReport && FDone != Before && FDone * 1000 / FWork != Before * 1000 / FWork)
            (*FReport)(static_cast<double>(FDone) / static_cast<double>(FWork));
    }

private:
    const std::function<void(double)> *FReport;
    std::uint64_t FWork;
    std::uint64_t FDone = 0;
};

// The picture read, or its sample, and the size of the whole picture.
struct TPictureRead {
    QImage Picture;
    QSize Size;
};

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
