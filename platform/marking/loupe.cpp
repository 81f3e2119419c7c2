// SPDX-License-Identifier: MIT
#include "platform/marking/loupe.h"

#include "platform/marking/feature_snap.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Frame = 1;
const QColor Outside(128, 128, 128); // beyond the picture's edges
constexpr int NoteHeight = 18;       // a strip below the field for the note

QString NoteFor(TSnapRefusal AWhy) {
    switch (AWhy) {
    case srNotOnePad:
        return QStringLiteral("not one pad: plain column");
    case srEdgesUnclear:
        return QStringLiteral("edges unclear: plain column");
    case srNoFeature:
        break;
    }
    return QStringLiteral("no pad here");
}

// The field's side: the feature under the pointer with two pixels of board around it.
int SpanFor(const std::optional<TFeatureCentre> &ATarget) {
    if (!ATarget)
        return TLoupe::MinSpan;
    const int Side = std::max(ATarget->Bounds.Width, ATarget->Bounds.Height) + 4;
    return std::clamp(Side | 1, TLoupe::MinSpan, TLoupe::MaxSpan);
}

// Along one axis, the field's first pixel: the pointed one in the middle, moved as little as
// needed to hold the feature (from AFirst, ACount pixels) where it fits.
int FirstShown(int APointed, int ASpan, int AFirst, int ACount) {
    int First = APointed - ASpan / 2;
    if (ACount + 4 <= ASpan) {
        First = std::min(First, AFirst - 2);
        First = std::max(First, AFirst + ACount + 2 - ASpan);
    }
    return First;
}

} // namespace

TLoupe::TLoupe(QWidget *AParent) : QWidget(AParent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(MinSpan * Zoom + 2 * Frame, MinSpan * Zoom + 2 * Frame);
    hide();
}

void TLoupe::Follow(const QImage &APicture, QPoint APixel, QPoint APointerInParent,
                    int AVisibleWidth, bool ASnap) {
    FPixel = APixel;
    TSnapRefusal Why = srNoFeature;
    FTarget = ASnap ? SnapToFeature(APicture, APixel, AVisibleWidth, &Why) : std::nullopt;
    FNote = ASnap && !FTarget ? NoteFor(Why) : QString();
    FSpan = SpanFor(FTarget);
    FZoom = std::clamp(MaxView / FSpan, 2, Zoom);
    FOrigin = APixel - QPoint(FSpan / 2, FSpan / 2);
    if (FTarget) {
        const TPixelBox &Box = FTarget->Bounds;
        FOrigin = {FirstShown(APixel.x(), FSpan, Box.Left, Box.Width),
                   FirstShown(APixel.y(), FSpan, Box.Top, Box.Height)};
    }
    const QPoint Origin = FOrigin;
    FView = QImage(FSpan, FSpan, QImage::Format_RGB32);
    FView.fill(Outside);
    const QRect Inside = QRect(Origin, QSize(FSpan, FSpan)).intersected(APicture.rect());
    if (!Inside.isEmpty()) {
        QPainter Painter(&FView);
        Painter.drawImage(Inside.topLeft() - Origin, APicture, Inside);
    }
    // The strip below the field is there only to say why a click is refused.
    setFixedSize(FSpan * FZoom + 2 * Frame,
                 FSpan * FZoom + 2 * Frame + (FNote.isEmpty() ? 0 : NoteHeight));
    PlaceBeside(APointerInParent);
    if (isHidden())
        show();
    raise();
    update();
}

double TLoupe::XOfColumn(std::int64_t AColumn) const {
    // Column c's left edge is at c - 0.5; the first shown column's left edge at the frame.
    return Frame + (AColumn / 1000.0 - FOrigin.x() + 0.5) * FZoom;
}

double TLoupe::YOfRow(std::int64_t ARow) const {
    return Frame + (ARow / 1000.0 - FOrigin.y() + 0.5) * FZoom;
}

bool TLoupe::pointsOutside() const {
    if (!FTarget)
        return false;
    const QRectF Field(Frame, Frame, FSpan * FZoom, FSpan * FZoom);
    return !Field.contains(QPointF(XOfColumn(FTarget->Column), YOfRow(FTarget->Row)));
}

void TLoupe::PlaceBeside(QPoint APointer) {
    const QSize Room = parentWidget() ? parentWidget()->size() : QSize(1 << 20, 1 << 20);
    int Left = APointer.x() + Offset;
    if (Left + width() > Room.width())
        Left = APointer.x() - Offset - width();
    int Top = APointer.y() + Offset;
    if (Top + height() > Room.height())
        Top = APointer.y() - Offset - height();
    move(Left, Top);
}

// A filled triangle on the field's edge, where the line from the field's middle to the target
// leaves it, pointing at the target.
void TLoupe::DrawArrowTowards(QPainter &APainter, const QRectF &AField, QPointF ATarget) const {
    const QPointF Middle = AField.center();
    const QPointF Away = ATarget - Middle;
    const double Scale =
        std::min(std::abs(Away.x()) > 0 ? (AField.width() / 2 - 2) / std::abs(Away.x()) : 1e9,
                 std::abs(Away.y()) > 0 ? (AField.height() / 2 - 2) / std::abs(Away.y()) : 1e9);
    const QPointF Tip = Middle + Away * Scale;
    const double Length = std::hypot(Away.x(), Away.y());
    const QPointF Along = Away / Length, Across(-Along.y(), Along.x());
    constexpr double Size = 12;
    QPainterPath Arrow;
    Arrow.moveTo(Tip);
    Arrow.lineTo(Tip - Along * Size + Across * Size / 2);
    Arrow.lineTo(Tip - Along * Size - Across * Size / 2);
    Arrow.closeSubpath();
    APainter.setPen(QPen(Qt::white, 1));
    APainter.setBrush(Qt::red);
    APainter.drawPath(Arrow);
}

void TLoupe::paintEvent(QPaintEvent *) {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::black);
    const QRect Pixels(Frame, Frame, FSpan * FZoom, FSpan * FZoom);
    Painter.drawImage(Pixels, FView);
    Painter.save();
    Painter.setClipRect(Pixels);
    if (FTarget) {
        // The feature's bounds, then the column and row a click would take.
        const double BoundsX = XOfColumn(std::int64_t{FTarget->Bounds.Left} * 1000) - FZoom / 2.0;
        const double BoundsY = YOfRow(std::int64_t{FTarget->Bounds.Top} * 1000) - FZoom / 2.0;
        Painter.setPen(QPen(QColor(0, 200, 255), 1));
        Painter.drawRect(QRectF(BoundsX, BoundsY, FTarget->Bounds.Width * FZoom,
                                FTarget->Bounds.Height * FZoom));
        const double X = XOfColumn(FTarget->Column);
        const double Y = YOfRow(FTarget->Row);
        Painter.setPen(QPen(Qt::red, 1));
        Painter.drawLine(QPointF(X, Pixels.top()), QPointF(X, Pixels.bottom() + 1));
        Painter.drawLine(QPointF(X - Zoom, Y), QPointF(X + Zoom, Y));
        if (pointsOutside())
            DrawArrowTowards(Painter, Pixels, QPointF(X, Y));
    } else {
        const double X = XOfColumn(std::int64_t{FPixel.x()} * 1000);
        Painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
        Painter.drawLine(QPointF(X, Pixels.top()), QPointF(X, Pixels.bottom() + 1));
    }
    Painter.restore();
    if (!FNote.isEmpty()) {
        const QRect Strip(0, Pixels.bottom() + 1, width(), height() - Pixels.bottom() - 1);
        Painter.fillRect(Strip, QColor(160, 0, 0));
        Painter.setPen(Qt::white);
        Painter.drawText(Strip, Qt::AlignCenter, FNote);
    }
}
