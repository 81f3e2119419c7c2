// SPDX-License-Identifier: MIT
#include "platform/shape.h"

#include <QPainter>

// The pen colour starts as a default-constructed QColor until setPenColor sets it.
TShape::TShape(QWidget *AParent) : QWidget(AParent) {}

void TShape::setPenColor(const QColor &AColor) {
    FPenColor = AColor;
    // update queues a repaint instead of painting at once.
    update();
}

void TShape::paintEvent(QPaintEvent *) {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    Painter.setPen(QPen(FPenColor, 0));
    // An outline drawn with a cosmetic pen reaches one pixel past the rect's right and bottom, so
    // the rect shrinks by one to keep those edges visible.
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
