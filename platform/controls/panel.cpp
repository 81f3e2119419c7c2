// SPDX-License-Identifier: MIT
#include "platform/controls/panel.h"

#include <QMouseEvent>

TPanel::TPanel(QWidget *AParent) : QFrame(AParent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // Tracking reports moves while no button is held. Moves over disabled children arrive here
    // too, since those children pass their mouse events through.
    setMouseTracking(true);
}

void TPanel::mouseMoveEvent(QMouseEvent *AEvent) {
    const QPoint Position = AEvent->position().toPoint();
    emit mouseMoved(AEvent->modifiers(), Position.x(), Position.y());
}
