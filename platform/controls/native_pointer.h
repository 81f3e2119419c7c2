// SPDX-License-Identifier: MIT
#pragma once

#include <QPointF>

class QMouseEvent;
class QWidget;

// The pointer's position as the window system gave it. On a scaled screen under X11, Qt rounds
// a press or move to whole logical pixels before any widget sees it, so at 150 % the last
// screen pixel of one picture column reads as the next column; the X server's own event still
// holds the screen pixel. Elsewhere (Wayland gives fractional positions, an unscaled screen has
// nothing to round) the event's own position is exact and is used as it is.
class TNativePointer {
public:
    // Watches the X server's button presses and motions; once, and only on the xcb platform.
    static void Install();

    // AEvent's position in AWidget's logical pixels, kept to the screen pixel where the X
    // server's event for it was seen.
    static QPointF PositionIn(const QWidget *AWidget, const QMouseEvent *AEvent);
};
