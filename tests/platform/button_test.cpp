// SPDX-License-Identifier: MIT
#include "platform/controls/button.h"
#include "tests/platform/test_application.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh Button as a child of Parent, and its clicked signal only increments
// Clicks, so Clicks counts how often it fired.
class ButtonTest : public TWidgetTest {
protected:
    void SetUp() override {
        Button = new TButton(&Parent);
        Button->setText(QStringLiteral("Open BMP"));
        QObject::connect(Button, &TButton::clicked, [this] { ++Clicks; });
        Parent.show();
        // ASSERT_TRUE in SetUp stops the test before any key is sent if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
        Button->setFocus();
    }

    QWidget Parent;
    TButton *Button = nullptr;
    int Clicks = 0;
};

TEST_F(ButtonTest, EnterAndSpaceClickTheFocusedButton) {
    // Each row is a key, its modifiers and the number of clicks that key should cause; the keypad
    // Enter is sent with KeypadModifier.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Clicks;
    } Keys[] = {
        {Qt::Key_Return, Qt::NoModifier, 1}, {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},  {Qt::Key_Escape, Qt::NoModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const auto &Key : Keys) {
        // Reset for each row so a click from an earlier key cannot count against this one.
        Clicks = 0;
        QTest::keyClick(Button, Key.Key, Key.Modifiers);
        // The key's name is added to the message to show which row failed.
        EXPECT_EQ(Clicks, Key.Clicks) << QKeySequence(Key.Key).toString().toStdString();
    }
}

TEST_F(ButtonTest, AHeldEnterClicksOnceAndADisabledButtonNever) {
    QTest::keyPress(Button, Qt::Key_Return);
    // The last argument marks this press as an auto-repeat, so holding Return adds no second click
    // and Clicks stays 1.
    QKeyEvent Repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(Button, &Repeated);
    QTest::keyRelease(Button, Qt::Key_Return);
    EXPECT_EQ(Clicks, 1);

    // A disabled button ignores Return, so the count stays at the 1 from before.
    Button->setEnabled(false);
    QTest::keyClick(Button, Qt::Key_Return);
    EXPECT_EQ(Clicks, 1);
}

} // namespace
