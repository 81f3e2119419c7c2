// SPDX-License-Identifier: MIT
#include "platform/controls/timer.h"
#include "tests/platform/test_application.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A TTimer never fires early, but on a busy machine (ctest -j on two cores) it may fire late:
// each upper bound below is one the fault could never meet, with the time between two steps as
// the margin for lateness.
class TimerTest : public TWidgetTest {
protected:
    void SetUp() override {
        QObject::connect(&Timer, &TTimer::timer, [this] {
            FiredAfter.push_back(Clock.elapsed());
            if (OneShot)
                Timer.setEnabled(false);
        });
        Clock.start();
    }

    bool WaitForFirings(std::size_t ACount) {
        return QTest::qWaitFor([&] { return FiredAfter.size() >= ACount; }, 30000);
    }

    TTimer Timer;
    QElapsedTimer Clock;
    std::vector<qint64> FiredAfter;
    bool OneShot = true;
};

TEST_F(TimerTest, StartsDisabledWithOneSecond) {
    TTimer Fresh;
    EXPECT_FALSE(Fresh.isEnabled());
    EXPECT_EQ(Fresh.interval(), 1000);
}

TEST_F(TimerTest, EnablingARunningTimerKeepsItsCount) {
    Timer.setInterval(1000);
    Timer.setEnabled(true);
    QTest::qWait(500);
    const qint64 SecondEnablingAt = Clock.elapsed();
    Timer.setEnabled(true);
    ASSERT_TRUE(WaitForFirings(1));
    EXPECT_GE(FiredAfter[0], 1000);
    EXPECT_LT(FiredAfter[0], SecondEnablingAt + 1000) << "restarted by the second enabling";
}

TEST_F(TimerTest, DisablingStopsAndReenablingStartsAFullInterval) {
    Timer.setInterval(1000);
    Timer.setEnabled(true);
    QTest::qWait(100);
    Timer.setEnabled(false);
    EXPECT_FALSE(Timer.isEnabled());
    QTest::qWait(1000);
    EXPECT_TRUE(FiredAfter.empty());
    const qint64 EnabledAt = Clock.elapsed();
    Timer.setEnabled(true);
    ASSERT_TRUE(WaitForFirings(1));
    EXPECT_GE(FiredAfter[0] - EnabledAt, 1000);
}

TEST_F(TimerTest, EnabledTimerFiresEveryInterval) {
    OneShot = false;
    Timer.setInterval(50);
    Timer.setEnabled(true);
    ASSERT_TRUE(WaitForFirings(3));
    Timer.setEnabled(false);
    const qint64 StoppedAt = Clock.elapsed();
    EXPECT_LE(FiredAfter.size(), static_cast<std::size_t>(StoppedAt / 50))
        << "fired more often than every interval";
}

} // namespace
