// SPDX-License-Identifier: MIT
#include "platform/pictures/picture_request.h"

#include <climits>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// "4.0 GiB", "1.5 MiB", "12.0 KiB": the largest unit that keeps a whole number before the point.
std::string SizeText(std::uint64_t ABytes) {
    // Units start at KiB, so 512 bytes prints as "0.5 KiB". The 1023.95 threshold moves up a unit
    // wherever %.1f would round to "1024.0": 1048575 bytes is 1023.999 KiB, so it prints as "1.0
    // MiB". TiB is the last unit, however large the value.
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

std::uint64_t PictureBytes(std::int64_t AWidth, std::int64_t AHeight, QImage::Format AFormat) {
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits take 72 bits, which round up to
    // 96, so each row takes 12 bytes.
    const std::uint64_t Depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    return (static_cast<std::uint64_t>(AWidth) * Depth + 31) / 32 * 4 *
           static_cast<std::uint64_t>(AHeight);
}

// This is a ceiling division on each side, and the larger step wins: 4000x3000 in 1024x1024 gives
// max(4, 3) = 4.
int SampleStep(QSize ASize, QSize ABound) {
    if (ABound.isEmpty())
        return 1;
    return std::max((ASize.width() - 1) / ABound.width() + 1,
                    (ASize.height() - 1) / ABound.height() + 1);
}

// Sizes are rounded up, so a partly filled last step still keeps its row and column: 4000 wide at
// step 4 gives 1000, and 4001 wide gives 1001.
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
