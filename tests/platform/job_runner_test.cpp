// SPDX-License-Identifier: MIT
#include "job_dialog.h"
#include "test_application.h"

#include "platform/job_runner.h"
#include "platform/timer.h"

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
#include <functional>
#include <stdexcept>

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
