// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

// Qt gives a disabled control's mouse events to no one; with this called from a control's
// changeEvent, they go to its parent while it is disabled.
void PassMouseToParentWhileDisabled(QWidget *AControl, const QEvent *AEvent);

// A push button that reports the pointer moving over it. While disabled its moves go on to
// the parent. Enter, as Space, clicks it while it has the focus.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget *AParent = nullptr);

signals:
    void mouseMoved(Qt::KeyboardModifiers AShift, int AX, int AY);

protected:
    void changeEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
};
