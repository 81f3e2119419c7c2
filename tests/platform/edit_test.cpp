// SPDX-License-Identifier: MIT
#include "platform/controls/edit.h"
#include "tests/platform/test_application.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Edit, ReportsEveryKeyReleaseButNotTextSetByTheProgram) {
    TestApplication();
    TEdit Edit;
    std::vector<int> Keys;
    // Only the key code of each keyUp is kept; the modifiers are ignored.
    QObject::connect(&Edit, &TEdit::keyUp,
                     [&](int AKey, Qt::KeyboardModifiers) { Keys.push_back(AKey); });
    // Text set by the program emits no keyUp, so Keys stays empty.
    Edit.setText(QStringLiteral("600"));
    EXPECT_TRUE(Keys.empty());

    QTest::keyClick(&Edit, Qt::Key_Backspace);
    QTest::keyClick(&Edit, Qt::Key_5);
    // Backspace turns "600" into "60" and 5 makes it "605"; Left only moves the cursor.
    QTest::keyClick(&Edit, Qt::Key_Left);
    // A held key repeats its press but is released once.
    QKeyEvent Repeat(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), true);
    // This auto-repeated release adds nothing to Keys or to the text.
    QCoreApplication::sendEvent(&Edit, &Repeat);
    EXPECT_EQ(Keys, std::vector<int>({Qt::Key_Backspace, Qt::Key_5, Qt::Key_Left}));
    EXPECT_EQ(Edit.text(), QStringLiteral("605"));
}

} // namespace
