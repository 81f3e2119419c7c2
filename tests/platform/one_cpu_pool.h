// SPDX-License-Identifier: MIT
#pragma once

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

// While it lives, Qt's global pool has one thread, as on a machine with one CPU. Occupy keeps
// that thread busy until Release, or for at most AMost, so that a test whose fix is out ends
// with a failure instead of hanging.
class TOneCpuGlobalPool {
public:
    TOneCpuGlobalPool() : FSavedCount(Pool().maxThreadCount()) { Pool().setMaxThreadCount(1); }
    ~TOneCpuGlobalPool() {
        Release();
        Pool().waitForDone();
        Pool().setMaxThreadCount(FSavedCount);
    }
    TOneCpuGlobalPool(const TOneCpuGlobalPool &) = delete;
    TOneCpuGlobalPool &operator=(const TOneCpuGlobalPool &) = delete;

    void Occupy(std::chrono::seconds AMost) {
        std::unique_lock Lock(FMutex);
        Pool().start([this, AMost] {
            std::unique_lock Held(FMutex);
            FBusy = true;
            FChanged.notify_all();
            FChanged.wait_for(Held, AMost, [this] { return FReleased; });
        });
        FChanged.wait(Lock, [this] { return FBusy; });
    }
    void Release() {
        const std::lock_guard Lock(FMutex);
        FReleased = true;
        FChanged.notify_all();
    }

private:
    static QThreadPool &Pool() { return *QThreadPool::globalInstance(); }

    int FSavedCount;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FBusy = false, FReleased = false;
};
