// SPDX-License-Identifier: MIT
#include "platform/controls/scroll_box.h"

#include <QChildEvent>
#include <QScrollBar>

#include <algorithm>

TScrollBox::TScrollBox(QWidget *AParent) : QAbstractScrollArea(AParent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // One arrow or wheel step scrolls 8 pixels.
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(8);
    // The filter on the viewport sees children come and go and the viewport resize. Each child
    // widget added is given the same filter, so its own moves, resizes and visibility changes
    // reach UpdateScrollRange too.
    viewport()->installEventFilter(this);
}

void TScrollBox::scrollContentsBy(int ADx, int ADy) {
    // While FScrolling is set, UpdateScrollRange ignores the Move events the scroll itself causes.
    // Those moves shift every child alike and leave the content's extent unchanged.
    FScrolling = true;
    // QWidget::scroll moves the children and repaints only the uncovered strip, but does
    // nothing while the viewport is not shown.
    if (viewport()->isVisible()) {
        viewport()->scroll(ADx, ADy);
    } else {
        // With the viewport unshown, the children are moved by hand, so their positions still
        // match the scroll bars' values.
        for (QWidget *Child : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            Child->move(Child->pos() + QPoint(ADx, ADy));
    }
    FScrolling = false;
}

bool TScrollBox::eventFilter(QObject *AWatched, QEvent *AEvent) {
    switch (AEvent->type()) {
    case QEvent::ChildAdded:
        if (AWatched == viewport()) {
            if (QObject *Child = static_cast<QChildEvent *>(AEvent)->child(); Child->isWidgetType())
                Child->installEventFilter(this);
        }
        UpdateScrollRange();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The viewport's own events count, since its resize changes the visible size, and so do
        // those of its direct children.
        if (AWatched == viewport() || AWatched->parent() == viewport())
            UpdateScrollRange();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

void TScrollBox::UpdateScrollRange() {
    if (FScrolling)
        return;
    // Children sit in visible coordinates, so adding the scroll offset gives their place in the
    // whole content. A child at y = -40 with a vertical value of 100 starts at content y 60.
    const QPoint Offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    int Right = 0;
    int Bottom = 0;
    for (const QWidget *Child : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isHidden tests only explicit hiding, so a child of a viewport not yet shown still
        // counts.
        if (Child->isHidden())
            continue;
        const QRect Content = Child->geometry().translated(Offset);
        Right = std::max(Right, Content.x() + Content.width());
        Bottom = std::max(Bottom, Content.y() + Content.height());
    }
    const QSize Visible = viewport()->size();
    // The range is how far the content reaches past the visible size, never negative. A content
    // bottom of 500 in a 300-pixel viewport gives 0 to 200, with a page step of 300.
    horizontalScrollBar()->setRange(0, std::max(0, Right - Visible.width()));
    horizontalScrollBar()->setPageStep(Visible.width());
    verticalScrollBar()->setRange(0, std::max(0, Bottom - Visible.height()));
    verticalScrollBar()->setPageStep(Visible.height());
}
