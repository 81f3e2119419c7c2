// SPDX-License-Identifier: MIT
#include "platform/timer.h"

TTimer::TTimer(QObject *AParent) : QObject(AParent) {
    // PreciseTimer asks Qt to keep each interval to the millisecond.
    FTimer.setTimerType(Qt::PreciseTimer);
    // One second until setInterval changes it.
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TTimer::timer);
}

void TTimer::setEnabled(bool AEnabled) {
    if (!AEnabled)
        FTimer.stop();
    else if (!FTimer.isActive())
        FTimer.start();
}
