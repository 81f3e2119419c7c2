// SPDX-License-Identifier: MIT
#include "platform/printing/sheet_preview.h"

#include <QPainter>
#include <QPainterPath>

TSheetPreview::TSheetPreview(QWidget *AParent) : QWidget(AParent) {
    setMinimumSize(120, 160);
}

void TSheetPreview::SetSheet(const QPageLayout &ALayout, const QRectF &APictureMm, bool AMirror,
                             const QImage &AArtwork) {
    FArtwork = AArtwork;
    FLayout = ALayout;
    FPicture = APictureMm;
    FMirror = AMirror;
    update();
}

void TSheetPreview::paintEvent(QPaintEvent *) {
    // A layout with no paper size gives an empty rectangle, and then nothing is drawn.
    const QRectF Paper = FLayout.fullRect(QPageLayout::Millimeter);
    if (Paper.isEmpty())
        return;
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    // Millimetres of the paper onto the widget, centred, with a small border.
    const double Scale = std::min((width() - 8) / Paper.width(), (height() - 8) / Paper.height());
    Painter.translate((width() - Paper.width() * Scale) / 2,
                      (height() - Paper.height() * Scale) / 2);
    Painter.scale(Scale, Scale);
    // One widget pixel in millimetres, so the pens stay one pixel wide at any scale.
    const double Pixel = 1 / Scale;

    Painter.setPen(QPen(Qt::darkGray, Pixel));
    Painter.setBrush(Qt::white);
    Painter.drawRect(Paper);
    const QRectF Printable = FLayout.paintRect(QPageLayout::Millimeter);
    Painter.setPen(QPen(Qt::gray, Pixel, Qt::DashLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(Printable);
    if (FPicture.isEmpty())
        return;

    // The blue fill over the printable part covers the red fill, so red remains only where the
    // picture is cut off. Parts beyond the paper are not drawn at all.
    const QRectF Shown = FPicture.intersected(Paper);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(220, 60, 50, 160)); // what is cut off
    Painter.drawRect(Shown);
    Painter.setBrush(QColor(70, 130, 210, 200));
    Painter.drawRect(FPicture.intersected(Printable));
    Painter.setPen(QPen(QColor(20, 60, 140), Pixel));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(Shown);
    if (!FArtwork.isNull()) {
        Painter.save();
        // The artwork is scaled to the whole box but shown only inside the printable area, so the
        // cut-off part stays red.
        Painter.setClipRect(FPicture.intersected(Printable));
        Painter.drawImage(FPicture, FArtwork);
        Painter.restore();
        return;
    }

    // An "F" shows which way round the board is printed.
    QPainterPath Marker;
    QFont Font = font();
    Font.setPixelSize(100);
    Marker.addText(0, 0, Font, "F");
    const QRectF Bounds = Marker.boundingRect();
    // The marker takes 60% of the shorter side of the visible box and is left out when that is
    // under two pixels.
    const double Size = std::min(Shown.width(), Shown.height()) * 0.6;
    if (Size < 2 * Pixel)
        return;
    Painter.translate(Shown.center());
    // A negative x scale flips the glyph. Both axes are divided by the glyph's height, which keeps
    // its proportions, and the last translate centres it on Shown.
    Painter.scale((FMirror ? -Size : Size) / Bounds.height(), Size / Bounds.height());
    Painter.translate(-Bounds.center());
    Painter.fillPath(Marker, Qt::white);
}
