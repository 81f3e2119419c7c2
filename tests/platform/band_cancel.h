// SPDX-License-Identifier: MIT
#pragma once

#include "tests/platform/job_dialog.h"

#include "platform/printing/printed_picture.h"

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// While it lives, prints draw bands of ABandBytes, and band ABand (counting from 0) waits on the
// job's thread until the Cancel button of the job's progress dialog has been clicked. It counts
// the bands begun, and those begun after the click. Should the dialog never come, the band goes
// on after at most AMost, so that a test whose fix is out fails instead of hanging.
class TCancelInBand {
public:
    TCancelInBand(std::int64_t ABandBytes, int ABand,
                  std::chrono::seconds AMost = std::chrono::seconds(60))
        : FBand(ABand), FMost(AMost) {
        SetPrintBandSeam(ABandBytes, [this](int, int) { BandBegins(); });
        QObject::connect(&FTicker, &QTimer::timeout, [this] { Tick(); });
        FTicker.start(10);
    }
    ~TCancelInBand() {
        FTicker.stop();
        SetPrintBandSeam(0, {});
    }
    TCancelInBand(const TCancelInBand &) = delete;
    TCancelInBand &operator=(const TCancelInBand &) = delete;

    bool Clicked() const {
        const std::lock_guard Lock(FMutex);
        return FClicked;
    }
    int BandsBegun() const {
        const std::lock_guard Lock(FMutex);
        return FBegun;
    }
    int BandsBegunAfterCancel() const {
        const std::lock_guard Lock(FMutex);
        return FBegunAfterClick;
    }

private:
    // On the job's thread.
    void BandBegins() {
        std::unique_lock Lock(FMutex);
        if (FClicked)
            ++FBegunAfterClick;
        if (FBegun++ != FBand)
            return;
        FWaiting = true;
        FChanged.wait_for(Lock, FMost, [this] { return FClicked; });
    }
    // On the window's thread, in the job runner's event loop.
    void Tick() {
        {
            const std::lock_guard Lock(FMutex);
            if (!FWaiting || FClicked)
                return;
        }
        QDialog *Progress = JobDialog();
        if (!Progress || !Progress->isVisible() || !JobCancelButton(*Progress).isEnabled())
            return;
        JobCancelButton(*Progress).click();
        const std::lock_guard Lock(FMutex);
        FClicked = true;
        FChanged.notify_all();
    }

    const int FBand;
    const std::chrono::seconds FMost;
    QTimer FTicker;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    int FBegun = 0, FBegunAfterClick = 0;
    bool FWaiting = false, FClicked = false;
};
