// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

// A periodic timer on the GUI thread. Unlike QTimer::start, enabling a running timer keeps
// its count going; enabling a stopped one starts a full new interval.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject *AParent = nullptr);
    ~TTimer() override;

    bool isEnabled() const { return FTimer.isActive(); }
    void setEnabled(bool AEnabled);
    int interval() const { return FTimer.interval(); }
    void setInterval(int AMilliseconds) { FTimer.setInterval(AMilliseconds); }

    // While a hold lives, no TTimer ticks: a tick that falls due is kept, and once the last hold
    // has ended each timer still enabled that kept one ticks once, from the event loop.
    class THold {
    public:
        THold();
        ~THold();
        THold(const THold &) = delete;
        THold &operator=(const THold &) = delete;
    };

signals:
    void timer();

private:
    void Tick();

    QTimer FTimer;
    bool FKept = false;
};
