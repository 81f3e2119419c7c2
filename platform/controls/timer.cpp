// SPDX-License-Identifier: MIT
#include "platform/controls/timer.h"

#include <QList>

namespace {

// This is the number of THold objects now alive, shared by every TTimer. While it is above zero,
// Tick keeps a tick instead of emitting it.
int Holds = 0;

// This registry of every live TTimer is what lets the last THold reach all of them. Each
// constructor adds its timer and each destructor removes it.
QList<TTimer *> &AllTimers() {
    static QList<TTimer *> Timers;
    return Timers;
}

} // namespace

TTimer::TTimer(QObject *AParent) : QObject(AParent) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TTimer::Tick);
    AllTimers().append(this);
}

TTimer::~TTimer() {
    AllTimers().removeOne(this);
}

void TTimer::setEnabled(bool AEnabled) {
    if (!AEnabled) {
        FTimer.stop();
        // A kept tick is dropped on disabling, so a timer stopped during a hold never ticks after
        // it.
        FKept = false;
    } else if (!FTimer.isActive()) {
        FTimer.start();
    }
}

void TTimer::Tick() {
    if (Holds > 0)
        FKept = true;
    else
        emit timer();
}

TTimer::THold::THold() {
    ++Holds;
}

TTimer::THold::~THold() {
    // Only the hold that brings the count back to zero releases the kept ticks.
    if (--Holds > 0)
        return;
    for (TTimer *Timer : AllTimers())
        if (Timer->FKept)
            QTimer::singleShot(0, Timer, [Timer] {
                if (Timer->FKept && Timer->isEnabled() && Holds == 0) {
                    Timer->FKept = false;
                    emit Timer->timer();
                }
            });
}
