// SPDX-License-Identifier: MIT
#include "platform/controls/image.h"

#include "core/pixel_under_pointer.h"
#include "platform/controls/native_pointer.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget *AParent) : QWidget(AParent) {
    setMouseTracking(true);
    // Install returns at once after its first successful call, so every image may call it.
    TNativePointer::Install();
}

void TImage::setPicture(const QImage &APicture) {
    FPicture = APicture;
    UpdateDrawnPicture();
}

void TImage::setTransparent(bool ATransparent) {
    FTransparent = ATransparent;
    UpdateDrawnPicture();
}

void TImage::UpdateDrawnPicture() {
    FDrawn = FPicture;
    if (FTransparent && !FPicture.isNull()) {
        // The bottom-left pixel gives the see-through colour; in a 16×16 picture that is pixel (0,
        // 15).
        const QRgb SeeThrough = FPicture.pixel(0, FPicture.height() - 1);
        // Converting to ARGB32 makes every scan line a run of QRgb values that can be compared and
        // cleared in place. FPicture itself is left untouched, so turning transparency off
        // restores it.
        FDrawn = FPicture.convertToFormat(QImage::Format_ARGB32);
        for (int Y = 0; Y < FDrawn.height(); ++Y) {
            auto *Line = reinterpret_cast<QRgb *>(FDrawn.scanLine(Y));
            for (int X = 0; X < FDrawn.width(); ++X)
                if (Line[X] == SeeThrough)
                    Line[X] = qRgba(0, 0, 0, 0);
        }
    }
    update();
}

void TImage::paintEvent(QPaintEvent *AEvent) {
    // A null picture paints nothing and leaves the background showing.
    if (FDrawn.isNull())
        return;
    QPainter Painter(this);
    for (const QRect &Exposed : AEvent->region()) {
        // Each exposed rectangle is clipped to the picture, so any area right of or below the
        // picture is left to the background.
        const QRect Part = Exposed & FDrawn.rect();
        if (!Part.isEmpty())
            Painter.drawImage(Part.topLeft(), FDrawn, Part);
    }
}

QPoint TImage::PixelAt(const QMouseEvent *AEvent) const {
    const QPointF Position = TNativePointer::PositionIn(this, AEvent);
    const double Ratio = devicePixelRatioF();
    // Each axis is converted on its own from the logical position and the screen's scale.
    return {PixelUnderPointer(Position.x(), Ratio), PixelUnderPointer(Position.y(), Ratio)};
}

void TImage::mousePressEvent(QMouseEvent *AEvent) {
    const QPoint Pixel = PixelAt(AEvent);
    // The coordinates are picture pixels, not widget coordinates, and also come from presses
    // beyond the picture's edges.
    emit mouseDown(AEvent->button(), AEvent->modifiers(), Pixel.x(), Pixel.y());
}

void TImage::mouseMoveEvent(QMouseEvent *AEvent) {
    const QPoint Pixel = PixelAt(AEvent);
    emit mouseMoved(AEvent->modifiers(), Pixel.x(), Pixel.y());
}

void TImage::leaveEvent(QEvent *) {
    emit mouseLeft();
}
