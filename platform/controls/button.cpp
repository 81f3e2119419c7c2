// SPDX-License-Identifier: MIT
#include "platform/controls/button.h"

#include <QKeyEvent>
#include <QMouseEvent>

void PassMouseToParentWhileDisabled(QWidget *AControl, const QEvent *AEvent) {
    // Only EnabledChange acts. The attribute follows the new state, so a disabled control is
    // skipped by mouse events, which reach the widget beneath it.
    if (AEvent->type() == QEvent::EnabledChange)
        AControl->setAttribute(Qt::WA_TransparentForMouseEvents, !AControl->isEnabled());
}

TButton::TButton(QWidget *AParent) : QPushButton(AParent) {
    // With tracking on, moves arrive while no button is held, so mouseMoved fires on hover.
    setMouseTracking(true);
}

void TButton::changeEvent(QEvent *AEvent) {
    PassMouseToParentWhileDisabled(this, AEvent);
    QPushButton::changeEvent(AEvent);
}

void TButton::keyPressEvent(QKeyEvent *AEvent) {
    // Outside a dialog Qt's push buttons take only Space; a held key clicks once.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        // An auto-repeated press is still accepted, so it neither clicks again nor reaches the
        // parent.
        if (!AEvent->isAutoRepeat())
            click();
        AEvent->accept();
        return;
    }
    QPushButton::keyPressEvent(AEvent);
}

void TButton::mouseMoveEvent(QMouseEvent *AEvent) {
    const QPoint Position = AEvent->position().toPoint();
    emit mouseMoved(AEvent->modifiers(), Position.x(), Position.y());
    QPushButton::mouseMoveEvent(AEvent);
    // Accepted after the base handler has run, so the move stops here and goes no further up to
    // the parent.
    AEvent->accept();
}
