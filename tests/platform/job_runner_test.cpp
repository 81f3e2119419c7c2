// SPDX-License-Identifier: MIT
#include "tests/platform/job_dialog.h"
#include "tests/platform/one_cpu_pool.h"
#include "tests/platform/test_application.h"

#include "platform/controls/application.h"
#include "platform/controls/timer.h"
#include "platform/jobs/job_runner.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A window with a button and a box to type into; its job waits until the test lets it end.
class JobRunner : public TWidgetTest {
protected:
    JobRunner() {
        auto *Layout = new QVBoxLayout(&FWindow);
        Layout->addWidget(FButton);
        Layout->addWidget(FEdit);
        QObject::connect(FButton, &QPushButton::clicked, [this] { ++FClicks; });
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }

    // Runs the job, with ADuring called on the GUI thread every few milliseconds while it runs
    // until it returns true; then the job ends.
    void RunJob(const std::function<bool()> &ADuring) {
        FEnd = false;
        QTimer Ticker;
        QObject::connect(&Ticker, &QTimer::timeout, [&] {
            if (!FEnd && ADuring())
                FEnd = true;
        });
        Ticker.start(5);
        TJobRunner Runner(&FWindow);
        Runner.Run("Waiting", [this](TJobRunner &ARunner) {
            while (!FEnd)
                QThread::msleep(2);
            FStopSeen = ARunner.StopRequested();
            FTokenStopped = ARunner.StopToken().stop_requested();
        });
    }

    // What the window does with a click and a key while the job runs.
    void TryTheWindow() {
        QTest::mouseClick(FButton, Qt::LeftButton);
        QTest::keyClicks(FEdit, "x");
    }

    QWidget FWindow;
    QPushButton *FButton = new QPushButton("Open");
    QLineEdit *FEdit = new QLineEdit;
    int FClicks = 0;
    std::atomic<bool> FEnd{false}, FStopSeen{false}, FTokenStopped{false};
};

TEST_F(JobRunner, AShortJobShowsNoDialogAndTakesNoInput) {
    QElapsedTimer Clock;
    Clock.start();
    bool Tried = false;
    RunJob([&] {
        if (!Tried) {
            TryTheWindow();
            Tried = true;
        }
        EXPECT_TRUE(TJobRunner::Running());
        if (Clock.elapsed() < TJobRunner::ShowDelayMs) {
            EXPECT_FALSE(JobDialog()->isVisible());
        }
        return Clock.elapsed() > TJobRunner::ShowDelayMs / 2;
    });
    EXPECT_TRUE(Tried);
    EXPECT_FALSE(TJobRunner::Running());
    EXPECT_EQ(JobDialog(), nullptr);
    EXPECT_FALSE(FStopSeen);
    EXPECT_FALSE(FTokenStopped);
    EXPECT_EQ(FClicks, 0);
    EXPECT_EQ(FEdit->text(), QString());
    TryTheWindow();
    EXPECT_EQ(FClicks, 1) << "the window takes input again";
    EXPECT_EQ(FEdit->text(), "x");
}

// Cancel, Escape and the dialog's close button ask the job to stop; the dialog stays, modal,
// saying so, and the window takes no input until the job has ended.
TEST_F(JobRunner, CancelKeepsTheDialogAndTheWindowLockedUntilTheJobEnds) {
    const std::pair<const char *, std::function<void(QDialog &)>> Ways[] = {
        {"Cancel", [](QDialog &ADialog) { JobCancelButton(ADialog).click(); }},
        {"Escape", [](QDialog &ADialog) { QTest::keyClick(&ADialog, Qt::Key_Escape); }},
        {"close", [](QDialog &ADialog) { ADialog.close(); }},
    };
    for (const auto &[Name, Cancel] : Ways) {
        SCOPED_TRACE(Name);
        FClicks = 0;
        FEdit->clear();
        int TicksAfterCancel = 0;
        RunJob([&] {
            QDialog *Dialog = JobDialog();
            if (!Dialog || !Dialog->isVisible())
                return false;
            if (TicksAfterCancel == 0) {
                EXPECT_EQ(JobStep(*Dialog), "Waiting");
                EXPECT_EQ(QApplication::activeModalWidget(), Dialog);
                Cancel(*Dialog);
            }
            EXPECT_TRUE(Dialog->isVisible());
            EXPECT_EQ(JobStep(*Dialog), "Cancelling...");
            EXPECT_EQ(QApplication::activeModalWidget(), Dialog);
            TryTheWindow();
            return ++TicksAfterCancel == 5;
        });
        EXPECT_EQ(TicksAfterCancel, 5);
        EXPECT_TRUE(FStopSeen);
        EXPECT_TRUE(FTokenStopped) << "work that takes a stop token stops too";
        EXPECT_EQ(FClicks, 0);
        EXPECT_EQ(FEdit->text(), QString());
        EXPECT_EQ(JobDialog(), nullptr);
    }
}

// On one CPU Qt's global pool has one thread, and the window's own drawing and image
// conversions wait for that pool: a job there would hold the window, its Cancel too, until the
// job ended. The job here waits for its stop at most 10 s.
TEST_F(JobRunner, CancelIsSeenOnOneCpuWhileTheWindowConvertsImages) {
    const TOneCpuGlobalPool OneCpu;
    QImage Large(2000, 2000, QImage::Format_ARGB32);
    Large.fill(Qt::darkGreen);
    bool Converted = false;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        QDialog *Dialog = JobDialog();
        if (Converted || !Dialog || !Dialog->isVisible())
            return;
        // Qt splits a large conversion among its global pool's threads and waits for them.
        EXPECT_FALSE(Large.convertToFormat(QImage::Format_RGB888).isNull());
        Converted = true;
        JobCancelButton(*Dialog).click();
    });
    Ticker.start(5);
    bool Stopped = false;
    TJobRunner Runner(&FWindow);
    Runner.Run("Waiting", [&](TJobRunner &ARunner) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ARunner.StopRequested() && std::chrono::steady_clock::now() < Deadline)
            QThread::msleep(2);
        Stopped = ARunner.StopRequested();
    });
    EXPECT_TRUE(Converted);
    EXPECT_TRUE(Stopped) << "Cancel came only after the job had given up waiting for it";
}

// Ends the test program with a message should the test still run AMost after it began: where
// the event loops no longer run, a test that hangs could not fail otherwise.
class TWatchdog {
public:
    TWatchdog(std::chrono::seconds AMost, const char *AMessage)
        : FThread([this, AMost, AMessage] {
              std::unique_lock Lock(FMutex);
              if (!FChanged.wait_for(Lock, AMost, [this] { return FOver; })) {
                  std::fprintf(stderr, "%s\n", AMessage);
                  std::abort();
              }
          }) {}
    ~TWatchdog() {
        {
            const std::lock_guard Lock(FMutex);
            FOver = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOver = false;
    std::thread FThread;
};

// Runs a job that waits for its stop (10 s at most) in the application's own event loop, and
// makes AQuit happen 50 ms into it; whether the job was asked to stop.
bool StoppedWhenQuitting(QWidget &AWindow, const std::function<void()> &AQuit, int &AExitCode) {
    bool Stopped = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, AQuit);
        TJobRunner Runner(&AWindow);
        Runner.Run("Waiting", [&](TJobRunner &ARunner) {
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ARunner.StopRequested() && std::chrono::steady_clock::now() < Deadline)
                QThread::msleep(2);
            Stopped = ARunner.StopRequested();
        });
    });
    AExitCode = QCoreApplication::exec();
    return Stopped;
}

// The application told to quit while a job runs: its event loops return at once from then on,
// so the runner must not wait for the job's end in one; the job is stopped as by Cancel.
TEST_F(JobRunner, QuittingTheApplicationStopsTheJobAndEndsTheRun) {
    const TWatchdog Watchdog(std::chrono::seconds(30), "The job runner still waits after quit");
    int ExitCode = -1;
    EXPECT_TRUE(StoppedWhenQuitting(
        FWindow, [] { QCoreApplication::exit(0); }, ExitCode));
    EXPECT_EQ(ExitCode, 0);
    EXPECT_FALSE(TJobRunner::Running());
}

// SIGTERM during a job: the job is stopped as by Cancel and the application ends with the
// status of that signal.
TEST_F(JobRunner, ATerminationSignalStopsTheJobAndQuits) {
    const TWatchdog Watchdog(std::chrono::seconds(30), "The job runner still waits after SIGTERM");
    TApplication::QuitOnTerminationSignals();
    int ExitCode = -1;
    EXPECT_TRUE(StoppedWhenQuitting(
        FWindow, [] { ::raise(SIGTERM); }, ExitCode));
    EXPECT_EQ(ExitCode, 128 + SIGTERM);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

TEST_F(JobRunner, TheWindowCannotBeClosedWhileTheJobRuns) {
    RunJob([&] {
        FWindow.windowHandle()->close(); // as the window manager's close button does
        return true;
    });
    EXPECT_TRUE(FWindow.isVisible());
}

TEST_F(JobRunner, ShowsTheStepAndProgressAndThrowsTheJobsErrorAgain) {
    TJobRunner Runner(&FWindow);
    std::atomic<bool> Seen{false};
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        QDialog *Dialog = JobDialog();
        if (Dialog && JobStep(*Dialog) == "Reading" &&
            Dialog->findChild<QProgressBar *>()->value() == 3 &&
            Dialog->findChild<QProgressBar *>()->maximum() == 10)
            Seen = true;
    });
    Watch.start(5);
    try {
        Runner.Run("Starting", [&](TJobRunner &ARunner) {
            ARunner.SetStep("Reading");
            ARunner.SetProgress(3, 10);
            while (!Seen)
                QThread::msleep(2);
            throw std::runtime_error("unreadable");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &Error) {
        EXPECT_STREQ(Error.what(), "unreadable");
    }
    EXPECT_FALSE(TJobRunner::Running());
}

// A timer's tick during the job waits for its end and comes once; a timer disabled meanwhile
// keeps none. Like the window's hint timers, each one disables itself when it ticks.
TEST_F(JobRunner, HoldsTheTimersUntilTheJobEnds) {
    TTimer Ticking, Disabled;
    int Ticks = 0, DisabledTicks = 0;
    for (auto [Timer, Count] :
         {std::pair{&Ticking, &Ticks}, std::pair{&Disabled, &DisabledTicks}}) {
        Timer->setInterval(10);
        QObject::connect(Timer, &TTimer::timer, [Timer, Count] {
            ++*Count;
            Timer->setEnabled(false);
        });
        Timer->setEnabled(true);
    }
    QElapsedTimer Clock;
    Clock.start();
    RunJob([&] {
        if (Clock.elapsed() < 100)
            return false;
        Disabled.setEnabled(false);
        return true;
    });
    EXPECT_EQ(Ticks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Ticks, 1) << "the kept tick";
    QTest::qWait(50);
    EXPECT_EQ(Ticks, 1) << "once";
    EXPECT_EQ(DisabledTicks, 0);
}

} // namespace
