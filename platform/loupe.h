// SPDX-License-Identifier: MIT
#pragma once

#include "core/feature_centre.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

// A magnified view of the picture's pixels around the pointer, with the column a click there
// would mark drawn in it: a solid red line at the centre of the feature found under the
// pointer (and the feature's bounds), or a dashed one at the plain column when there is none.
// It lets every mouse event through, and places itself beside the pointer, flipping to the
// other side near its parent's edges, so it never covers the pixel pointed at.
//
// Give it a parent that does not scroll with the picture (the picture area itself, above its
// viewport, or the window): a child of the viewport would count in the scroll range.
class TLoupe : public QWidget {
    Q_OBJECT
public:
    static constexpr int Span = 15;   // picture pixels a side, the pointed one in the middle
    static constexpr int Zoom = 8;    // screen pixels a picture pixel
    static constexpr int Offset = 24; // from the pointer to the loupe's nearest corner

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
    // Where, in the loupe's own coordinates, a picture column (in thousandths, as marks are)
    // is drawn.
    double XOfColumn(std::int64_t AColumn) const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    void PlaceBeside(QPoint APointer);

    QImage FView; // Span x Span pixels around FPixel
    QPoint FPixel;
    std::optional<TFeatureCentre> FTarget;
};
