// SPDX-License-Identifier: MIT
#include "platform/printing/printed_picture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

QRgb Inverted(QRgb AColour) {
    return qRgba(255 - qRed(AColour), 255 - qGreen(AColour), 255 - qBlue(AColour), qAlpha(AColour));
}

// APicture's pixels under AColours. The new image holds a reference to APicture's pixel data,
// so it stays valid whatever later becomes of APicture.
QImage WithColours(const QImage &APicture, const QList<QRgb> &AColours) {
    auto *Owner = new QImage(APicture);
    QImage Result(
        Owner->constBits(), Owner->width(), Owner->height(), Owner->bytesPerLine(), Owner->format(),
        [](void *AOwner) { delete static_cast<QImage *>(AOwner); }, Owner);
    Result.setColorTable(AColours);
    return Result;
}

// Qt gives a null picture where it could not get the memory for a copy: printed, it would be
// a blank page.
void ThrowIfNotMade(const QImage &APicture, const QImage &ACopy) {
    if (ACopy.isNull() && !APicture.isNull())
        throw std::bad_alloc();
}

} // namespace

QImage PictureAsPrinted(const QImage &APicture, bool ANegative) {
    if (APicture.colorCount() == 0) {
        if (!ANegative)
            return APicture;
        QImage Negative = APicture;
        Negative.invertPixels();
        ThrowIfNotMade(APicture, Negative);
        return Negative;
    }
    QList<QRgb> Colours = APicture.colorTable();
    if (ANegative)
        for (QRgb &Colour : Colours)
            Colour = Inverted(Colour);
    if (APicture.depth() == 1 && Colours == QList<QRgb>{White, Black}) {
        // The same picture with black first: each bit inverted, in a 1-bit copy.
        QImage BlackFirst = APicture;
        BlackFirst.invertPixels();
        ThrowIfNotMade(APicture, BlackFirst);
        BlackFirst.setColorTable({Black, White});
        return BlackFirst;
    }
    return ANegative ? WithColours(APicture, Colours) : APicture;
}

namespace {

// Bytes a band may hold: a few megabytes keep a band quick to draw and small beside the picture.
constexpr std::int64_t UsualBandBytes = 4 << 20;

std::mutex SeamMutex;
std::int64_t SeamBandBytes = 0;
std::function<void(int AFirst, int ACount)> SeamBand;

// Qt's PDF engine keeps a black-and-white 1-bit picture 1 bit deep and converts every other
// picture to 32-bit pixels.
double PrintedBytesPerPixel(const QImage &APicture) {
    const QList<QRgb> Colours = APicture.colorTable();
    return APicture.depth() == 1 &&
                   (Colours == QList<QRgb>{White, Black} || Colours == QList<QRgb>{Black, White})
               ? 1.0 / 8
               : 4.0;
}

// Rows AFirst to AFirst + ACount of APicture, sharing its pixels.
QImage Rows(const QImage &APicture, int AFirst, int ACount) {
    QImage Band(APicture.constScanLine(AFirst), APicture.width(), ACount, APicture.bytesPerLine(),
                APicture.format());
    Band.setColorTable(APicture.colorTable());
    return Band;
}

} // namespace

int PrintBandRows(int AWidth, int AHeight, double ABytesPerPixel) {
    std::int64_t Bytes = UsualBandBytes;
    {
        const std::lock_guard Lock(SeamMutex);
        if (SeamBandBytes > 0)
            Bytes = SeamBandBytes;
    }
    const double Rows = std::floor(double(Bytes) / (std::max(AWidth, 1) * ABytesPerPixel));
    return int(std::clamp(Rows, 1.0, double(std::max(AHeight, 1))));
}

bool ForEachPrintBand(int AHeight, int ABandRows, const std::stop_token &AStop,
                      const std::function<void(int AFirst, int ACount)> &ADraw) {
    std::function<void(int, int)> Seam;
    {
        const std::lock_guard Lock(SeamMutex);
        Seam = SeamBand;
    }
    for (int First = 0; First < AHeight; First += ABandRows) {
        if (AStop.stop_requested())
            return false;
        const int Count = std::min(ABandRows, AHeight - First);
        if (Seam)
            Seam(First, Count);
        ADraw(First, Count);
    }
    return true;
}

bool DrawPictureInBands(QPainter &APainter, const QImage &APicture, bool ANegative,
                        const std::stop_token &AStop) {
    const int BandRows =
        PrintBandRows(APicture.width(), APicture.height(), PrintedBytesPerPixel(APicture));
    // Each band but the last reaches one row into the next, which is drawn over it: where a
    // renderer rounds the edge between two turned bands away from a dot, the dot still shows
    // the picture, not the paper. Rows with some transparency would show darker drawn twice.
    const int Under = APicture.hasAlphaChannel() ? 0 : 1;
    return ForEachPrintBand(APicture.height(), BandRows, AStop, [&](int AFirst, int ACount) {
        const int Drawn = std::min(ACount + Under, APicture.height() - AFirst);
        APainter.drawImage(QPointF(0, AFirst),
                           PictureAsPrinted(Rows(APicture, AFirst, Drawn), ANegative));
    });
}

void SetPrintBandSeam(std::int64_t ABytes, std::function<void(int AFirst, int ACount)> ABand) {
    const std::lock_guard Lock(SeamMutex);
    SeamBandBytes = ABytes;
    SeamBand = std::move(ABand);
}
