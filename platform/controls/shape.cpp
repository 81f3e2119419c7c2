// SPDX-License-Identifier: MIT
#include "platform/controls/shape.h"

#include <QPainter>

TShape::TShape(QWidget *AParent) : QWidget(AParent) {}

void TShape::setPenColor(const QColor &AColor) {
    FPenColor = AColor;
    update();
}

void TShape::paintEvent(QPaintEvent *) {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    // The outline as filled pixel-wide edges: on a scaled screen each covers whole device pixels,
    // where a hairline may fall between them.
    const QRect Shape = rect();
    for (const QRect &Edge : {QRect(Shape.left(), Shape.top(), Shape.width(), 1),
                              QRect(Shape.left(), Shape.bottom(), Shape.width(), 1),
                              QRect(Shape.left(), Shape.top(), 1, Shape.height()),
                              QRect(Shape.right(), Shape.top(), 1, Shape.height())})
        Painter.fillRect(Edge, FPenColor);
}
