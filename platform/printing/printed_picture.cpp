// SPDX-License-Identifier: MIT
#include "platform/printing/printed_picture.h"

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
