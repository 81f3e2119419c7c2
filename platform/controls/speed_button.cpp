// SPDX-License-Identifier: MIT
#include "platform/controls/speed_button.h"

#include "platform/controls/button.h"

#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPolygonF>
#include <QStyleOptionToolButton>
#include <QStylePainter>

// The button is checkable so that its checked state can serve as the down state, but clicks change
// it only through nextCheckState. Mouse tracking makes move events arrive with no button held, so
// mouseMoved also reports plain hovering.
TSpeedButton::TSpeedButton(QWidget *AParent) : QAbstractButton(AParent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // With hover tracking on, the widget repaints when the pointer enters or leaves, so the raised
    // look in paintEvent follows the pointer.
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::setCaption(const QString &ACaption) {
    setText(ACaption);
    // The bare-key shortcut from the previous caption is released first, so a renamed button keeps
    // no stale key. An id of 0 means that none was grabbed.
    if (FBareKeyShortcutId != 0)
        releaseShortcut(FBareKeyShortcutId);
    FBareKeyShortcutId = 0;
    // mnemonic() gives Alt plus the character after "&", and is empty when there is none. For
    // example, "&Save" gives Alt+S, and key() drops the Alt, so S alone is grabbed as well.
    const QKeySequence WithAlt = QKeySequence::mnemonic(ACaption);
    if (!WithAlt.isEmpty())
        FBareKeyShortcutId = grabShortcut(QKeySequence(WithAlt[0].key()));
}

// A Shortcut event is consumed here in all cases, so the base class never presses or toggles the
// button for it. A disabled button swallows the key without emitting clicked.
bool TSpeedButton::event(QEvent *AEvent) {
    // Both accelerators arrive here; an accelerator clicks without toggling the down state.
    if (AEvent->type() == QEvent::Shortcut) {
        if (isEnabled())
            emit clicked(isChecked());
        return true;
    }
    return QAbstractButton::event(AEvent);
}

// QAbstractButton calls this on a click before it emits clicked. With group index 0 the state
// never changes. A down button goes up only if all may be up; a button that is up goes down
// through PutDown.
void TSpeedButton::nextCheckState() {
    if (FGroupIndex == 0)
        return;
    if (isChecked()) {
        if (FAllowAllUp)
            setChecked(false);
        return;
    }
    PutDown();
}

void TSpeedButton::PutDown() {
    setChecked(true);
    if (FGroupIndex == 0)
        return;
    // A group is made of the direct TSpeedButton children of the same parent that share a group
    // index, so buttons under different parents never release each other.
    const auto Siblings = parentWidget()->findChildren<TSpeedButton *>(Qt::FindDirectChildrenOnly);
    for (TSpeedButton *Sibling : Siblings)
        if (Sibling != this && Sibling->FGroupIndex == FGroupIndex)
            Sibling->setChecked(false);
}

void TSpeedButton::changeEvent(QEvent *AEvent) {
    PassMouseToParentWhileDisabled(this, AEvent);
    QAbstractButton::changeEvent(AEvent);
}

void TSpeedButton::mousePressEvent(QMouseEvent *AEvent) {
    // A right click on a button with a popup menu only opens the menu at the pointer. Because it
    // is not passed on, it neither presses nor clicks the button.
    if (AEvent->button() == Qt::RightButton && FPopupMenu != nullptr) {
        FPopupMenu->popup(AEvent->globalPosition().toPoint());
        AEvent->accept();
        return;
    }
    QAbstractButton::mousePressEvent(AEvent);
}

void TSpeedButton::mouseMoveEvent(QMouseEvent *AEvent) {
    const QPoint Position = AEvent->position().toPoint();
    emit mouseMoved(AEvent->modifiers(), Position.x(), Position.y());
    QAbstractButton::mouseMoveEvent(AEvent);
    // The event is accepted after the base class has handled it, so the move does not reach the
    // parent even when the base class ignored it.
    AEvent->accept();
}

void TSpeedButton::paintEvent(QPaintEvent *) {
    QStylePainter Painter(this);
    QStyleOptionToolButton Option;
    Option.initFrom(this);
    Option.state |= QStyle::State_AutoRaise;
    // A button that is down, or is being pressed, draws sunken. The raised hover look is kept for
    // an enabled button that is up and not being pressed.
    if (isChecked() || isDown())
        Option.state |= QStyle::State_Sunken;
    if (isChecked())
        Option.state |= QStyle::State_On;
    else if (isEnabled() && underMouse() && !isDown())
        Option.state |= QStyle::State_Raised;
    Option.subControls = QStyle::SC_ToolButton;
    Option.activeSubControls = isDown() ? QStyle::SC_ToolButton : QStyle::SC_None;
    Option.toolButtonStyle = Qt::ToolButtonTextOnly;

    Option.text = text();
    Option.font = font();
    Painter.drawComplexControl(QStyle::CC_ToolButton, Option);
    // A small triangle in the corner, below the caption, says a right click has more.
    if (FPopupMenu) {
        // The triangle's corners sit 2.5 pixels in from the bottom-right corner. For a 24 by 24
        // button they are (21.5, 21.5), (17.5, 21.5) and (21.5, 17.5).
        const QPointF Corner(width() - 2.5, height() - 2.5);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                         QPalette::ButtonText));
        Painter.drawPolygon(QPolygonF({Corner, Corner - QPointF(4, 0), Corner - QPointF(0, 4)}));
    }
}
