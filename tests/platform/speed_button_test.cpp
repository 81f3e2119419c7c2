// SPDX-License-Identifier: MIT
#include "platform/controls/popup_menu.h"
#include "platform/controls/speed_button.h"
#include "tests/platform/test_application.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Five grouped buttons on one parent, as the tool bar's reference buttons.
class SpeedButtonTest : public TWidgetTest {
protected:
    // Builds five 30-pixel buttons side by side at x = 0, 30, 60, 90 and 120, captioned "100" to
    // "500", all in group 1 with all-up allowed. Each one's clicked signal appends its index to
    // Clicks, so tests can check both which buttons clicked and in what order.
    void SetUp() override {
        Parent.resize(300, 40);
        for (int Index = 0; Index < 5; ++Index) {
            Buttons[Index] = new TSpeedButton(&Parent);
            Buttons[Index]->setGeometry(Index * 30, 4, 30, 22);
            Buttons[Index]->setCaption(QString::number((Index + 1) * 100));
            Buttons[Index]->setGroupIndex(1);
            Buttons[Index]->setAllowAllUp(true);
            // Index is captured by value, so each connection records its own button rather than
            // the loop's last index.
            QObject::connect(Buttons[Index], &TSpeedButton::clicked,
                             [this, Index] { Clicks.push_back(Index); });
        }
        Parent.show();
        // Pointer and key events in the tests go to a window on screen; if the window never
        // appears, SetUp stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
    }

    // One checked state per button, in index order, so a whole group can be compared with one
    // vector.
    std::vector<bool> DownStates() const {
        std::vector<bool> States;
        for (const TSpeedButton *Button : Buttons)
            States.push_back(Button->isChecked());
        return States;
    }

    // QTest presses and releases at the widget's centre unless given a position.
    void Click(int AIndex, Qt::MouseButton AButton = Qt::LeftButton) {
        QTest::mouseClick(Buttons[AIndex], AButton);
    }

    QWidget Parent;
    // The buttons are children of Parent, which deletes them with itself.
    TSpeedButton *Buttons[5] = {};
    std::vector<int> Clicks;
};

TEST_F(SpeedButtonTest, ClicksToggleOneDownButtonWithinTheGroup) {
    using States = std::vector<bool>;
    Click(2);
    EXPECT_EQ(DownStates(), States({false, false, true, false, false}));
    Click(4);
    EXPECT_EQ(DownStates(), States({false, false, false, false, true}));
    Click(4); // the down button goes up: all up
    EXPECT_EQ(DownStates(), States({false, false, false, false, false}));
    EXPECT_EQ(Clicks, std::vector<int>({2, 4, 4}));
}

// With all-up off, the second click on the down button leaves it down, yet both clicks still emit
// clicked.
TEST_F(SpeedButtonTest, WithoutAllowAllUpTheDownButtonStaysDown) {
    Buttons[1]->setAllowAllUp(false);
    Click(1);
    Click(1);
    EXPECT_TRUE(Buttons[1]->isChecked());
    EXPECT_EQ(Clicks.size(), 2u);
}

// Right and middle presses emit nothing, and neither does a press on a disabled button. Disabling
// a button that is down leaves it down.
TEST_F(SpeedButtonTest, OnlyTheLeftButtonOfAnEnabledButtonClicks) {
    Click(0, Qt::RightButton);
    Click(0, Qt::MiddleButton);
    EXPECT_TRUE(Clicks.empty());
    Click(0);
    Buttons[0]->setEnabled(false);
    Click(0);
    Click(1);
    Buttons[1]->setEnabled(false);
    EXPECT_EQ(Clicks, std::vector<int>({0, 1}));
    // Disabled, a down button stays down.
    EXPECT_TRUE(Buttons[1]->isChecked());
    // The buttons are expected never to take keyboard focus.
    EXPECT_EQ(Buttons[0]->focusPolicy(), Qt::NoFocus);
}

TEST_F(SpeedButtonTest, ReleasingElsewhereDoesNotClick) {
    QTest::mousePress(Buttons[0], Qt::LeftButton);
    // The release lands at (200, 10), outside the 30 by 22 button, so the press neither clicks nor
    // leaves the button down.
    QTest::mouseRelease(Buttons[0], Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(Clicks.empty());
    EXPECT_FALSE(Buttons[0]->isChecked());
}

TEST_F(SpeedButtonTest, RightClickOpensThePopupMenuOnlyWhileEnabled) {
    TPopupMenu Menu;
    Menu.addAction(QStringLiteral("500"));
    Buttons[4]->setPopupMenu(&Menu);
    Buttons[4]->setEnabled(false);
    Click(4, Qt::RightButton);
    EXPECT_FALSE(Menu.isVisible());

    Buttons[4]->setEnabled(true);
    // The menu's top-left corner must appear at this point of the button, mapped to screen
    // coordinates.
    const QPoint Pointer(10, 12);
    QTest::mouseClick(Buttons[4], Qt::RightButton, {}, Pointer);
    EXPECT_TRUE(Menu.isVisible());
    EXPECT_EQ(Menu.pos(), Buttons[4]->mapToGlobal(Pointer));
    Menu.close();
    EXPECT_TRUE(Clicks.empty());
    EXPECT_FALSE(Buttons[4]->isChecked());
}

TEST_F(SpeedButtonTest, AcceleratorClicksWithoutChangingTheDownState) {
    Parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Parent));
    // The & marks the next character, 2, as the accelerator.
    Buttons[4]->setCaption(QStringLiteral("1&200"));
    Click(4);
    ASSERT_TRUE(Buttons[4]->isChecked());
    // The mouse click is cleared, so only key clicks are counted from here on.
    Clicks.clear();

    QTest::keyClick(&Parent, Qt::Key_2, Qt::AltModifier);
    QTest::keyClick(&Parent, Qt::Key_2);
    EXPECT_EQ(Clicks, std::vector<int>({4, 4}));
    EXPECT_TRUE(Buttons[4]->isChecked());

    Buttons[4]->setEnabled(false);
    // A disabled button ignores its accelerator; the count checked below stays at 2.
    QTest::keyClick(&Parent, Qt::Key_2, Qt::AltModifier);
    Buttons[4]->setEnabled(true);
    // While a box takes typed text, the key alone types; with Alt it still clicks.
    auto *Box = new QLineEdit(&Parent);
    Box->setGeometry(160, 4, 60, 22);
    Box->show();
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_2);
    EXPECT_EQ(Box->text(), QStringLiteral("2"));
    EXPECT_EQ(Clicks.size(), 2u);
    QTest::keyClick(Box, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(Clicks.size(), 3u);
    Box->clearFocus();
    // Without the &, the caption has no accelerator, so a plain 2 clicks nothing.
    Buttons[4]->setCaption(QStringLiteral("1200"));
    QTest::keyClick(&Parent, Qt::Key_2);
    EXPECT_EQ(Clicks.size(), 3u);
}

} // namespace
