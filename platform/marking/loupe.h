// SPDX-License-Identifier: MIT
#pragma once

#include "core/feature_centre.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

// A magnified view of the picture's pixels around the pointer, with the column a click there
// would mark drawn in it: a solid red line at the centre of the feature found under the
// pointer (and the feature's bounds), or a dashed one at the plain column with a note saying
// why ("no pad here", "not one pad"). It lets every mouse event through, and places itself
// beside the pointer, flipping to the other side near its parent's edges, so it never covers
// the pixel pointed at.
//
// Its field is sized to the feature under the pointer: at least MinSpan picture pixels a side,
// wide enough to hold the whole feature with two pixels of board around it, up to MaxSpan; it
// is centred on the pointed pixel, moved as little as needed to hold the feature. Up to
// 32 pixels it shows each at Zoom (the loupe grows to 258 screen pixels); beyond, the loupe
// keeps about that size and its magnification drops in whole steps, to 3 at MaxSpan. Where the
// centre still lies outside the field (a feature wider than MaxSpan), an arrow at the field's
// edge points at it.
//
// Give it a parent that does not scroll with the picture (the picture area itself, above its
// viewport, or the window): a child of the viewport would count in the scroll range.
class TLoupe : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinSpan = 15; // picture pixels a side
    static constexpr int MaxSpan = 85;
    static constexpr int Zoom = 8;      // screen pixels a picture pixel, for small fields
    static constexpr int MaxView = 256; // screen pixels a side of the field, at most
    static constexpr int Offset = 24;   // from the pointer to the loupe's nearest corner

    explicit TLoupe(QWidget *AParent = nullptr);

    // Shows the pixels around APixel of APicture, with the target a click on it would take,
    // beside APointerInParent (the pointer in the parent's coordinates). AVisibleWidth is the
    // picture area's width on screen, which bounds the size of a feature.
    // Without ASnap (Shift held) the target is the plain column, as a click then takes.
    void Follow(const QImage &APicture, QPoint APixel, QPoint APointerInParent, int AVisibleWidth,
                bool ASnap = true);

    // What a click on the pixel last followed would take: the feature, or nothing (the plain
    // column).
    const std::optional<TFeatureCentre> &target() const { return FTarget; }
    QPoint pixel() const { return FPixel; }
    // Picture pixels a side of the field shown, and screen pixels a picture pixel.
    int span() const { return FSpan; }
    int zoom() const { return FZoom; }
    // Why the click takes the plain column ("no pad here", "not one pad: a plain column"),
    // empty when it takes a feature or Shift is held.
    QString note() const { return FNote; }
    // Whether the target's centre lies outside the field, and an arrow points at it.
    bool pointsOutside() const;
    // Where, in the loupe's own coordinates, a picture column (in thousandths, as marks are)
    // is drawn.
    double XOfColumn(std::int64_t AColumn) const;
    double YOfRow(std::int64_t ARow) const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void PlaceBeside(QPoint APointer);
    void DrawArrowTowards(QPainter &APainter, const QRectF &AField, QPointF ATarget) const;

    QImage FView;   // FSpan x FSpan pixels from FOrigin
    QPoint FOrigin; // the first pixel shown
    QPoint FPixel;
    int FSpan = MinSpan, FZoom = Zoom;
    std::optional<TFeatureCentre> FTarget;
    QString FNote;
};
