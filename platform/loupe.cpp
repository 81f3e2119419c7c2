// SPDX-License-Identifier: MIT
#include "platform/loupe.h"

#include "platform/feature_snap.h"

#include <QPainter>

namespace {

// This is the width, in widget pixels, of the black border around the magnified field.
constexpr int Frame = 1;
const QColor Outside(128, 128, 128); // beyond the picture's edges

} // namespace

// Mouse events pass through to the widget beneath. paintEvent covers every pixel, so no background
// is drawn first. The size is 15 times 8 plus 2, which is 122 pixels a side. The loupe stays
// hidden until the first Follow.
TLoupe::TLoupe(QWidget *AParent) : QWidget(AParent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(Span * Zoom + 2 * Frame, Span * Zoom + 2 * Frame);
    hide();
}

void TLoupe::Follow(const QImage &APicture, QPoint APixel, QPoint APointerInParent,
                    int AVisibleWidth, bool ASnap) {
    FPixel = APixel;
    FTarget = ASnap ? SnapToFeature(APicture, APixel, AVisibleWidth) : std::nullopt;
    // Span / 2 is 7, so the pointed pixel lands at index 7, the middle of the 15 shown.
    const QPoint Origin = APixel - QPoint(Span / 2, Span / 2);
    FView = QImage(Span, Span, QImage::Format_RGB32);
    // The whole view starts grey, so any part that lies beyond the picture keeps the Outside
    // colour.
    FView.fill(Outside);
    // Only the overlap with the picture is copied, at its offset inside the view. For APixel (3,
    // 3), Origin is (-4, -4), and the 11 by 11 overlap from (0, 0) is drawn at (4, 4).
    const QRect Inside = QRect(Origin, QSize(Span, Span)).intersected(APicture.rect());
    if (!Inside.isEmpty()) {
        QPainter Painter(&FView);
        Painter.drawImage(Inside.topLeft() - Origin, APicture, Inside);
    }
    PlaceBeside(APointerInParent);
    if (isHidden())
        show();
    // Raising keeps the loupe above its siblings, which may have been stacked over it since the
    // last call.
    raise();
    update();
}

double TLoupe::XOfColumn(std::int64_t AColumn) const {
    // Column c's left edge is at c - 0.5; the first shown column's left edge at the frame.
    const double FirstColumn = FPixel.x() - Span / 2;
    // For example, with FPixel.x() at 100, FirstColumn is 93. Column 100000 then gives 1 + (100 -
    // 93 + 0.5) * 8 = 61, the middle of the 8-pixel cell that covers 57 to 65.
    return Frame + (AColumn / 1000.0 - FirstColumn + 0.5) * Zoom;
}

void TLoupe::PlaceBeside(QPoint APointer) {
    // With no parent the room is so large that the loupe never flips.
    const QSize Room = parentWidget() ? parentWidget()->size() : QSize(1 << 20, 1 << 20);
    int Left = APointer.x() + Offset;
    // If the loupe would pass the right edge, it moves to the pointer's left. It is not clamped
    // again, so in a very small parent it can still stick out at the left.
    if (Left + width() > Room.width())
        Left = APointer.x() - Offset - width();
    int Top = APointer.y() + Offset;
    if (Top + height() > Room.height())
        Top = APointer.y() - Offset - height();
    move(Left, Top);
}

void TLoupe::paintEvent(QPaintEvent *) {
    QPainter Painter(this);
    // The black fill that stays visible around the field forms the frame.
    Painter.fillRect(rect(), Qt::black);
    const QRect Pixels(Frame, Frame, Span * Zoom, Span * Zoom);
    Painter.drawImage(Pixels, FView);
    // Clipping keeps the lines and bounds drawn below inside the field, off the frame.
    Painter.setClipRect(Pixels);
    const double FirstRow = FPixel.y() - Span / 2;
    if (FTarget) {
        // The feature's bounds, then the column and row a click would take.
        const double BoundsX = XOfColumn(std::int64_t{FTarget->Bounds.Left} * 1000) - Zoom / 2.0;
        const double BoundsY = Frame + (FTarget->Bounds.Top - FirstRow) * Zoom;
        Painter.setPen(QPen(QColor(0, 200, 255), 1));
        Painter.drawRect(
            QRectF(BoundsX, BoundsY, FTarget->Bounds.Width * Zoom, FTarget->Bounds.Height * Zoom));
        const double X = XOfColumn(FTarget->Column);
        const double Y = Frame + (FTarget->Row / 1000.0 - FirstRow + 0.5) * Zoom;
        Painter.setPen(QPen(Qt::red, 1));
        // QRect::bottom() is top + height - 1, so adding 1 carries the line to the field's last
        // pixel row.
        Painter.drawLine(QPointF(X, Pixels.top()), QPointF(X, Pixels.bottom() + 1));
        // The horizontal tick reaches one cell either side of the target column.
        Painter.drawLine(QPointF(X - Zoom, Y), QPointF(X + Zoom, Y));
    } else {
        // With no target, the dashed line marks the centre of the pointed column itself.
        const double X = XOfColumn(std::int64_t{FPixel.x()} * 1000);
        Painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
        Painter.drawLine(QPointF(X, Pixels.top()), QPointF(X, Pixels.bottom() + 1));
    }
}
