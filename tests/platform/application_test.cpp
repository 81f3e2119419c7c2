// SPDX-License-Identifier: MIT
#include "platform/controls/application.h"
#include "tests/platform/test_application.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One case: the message as given, and the text the report should show.
struct TTextRow {
    const char *Given;
    const char *Expected;
};

// Lets gtest name a failing case by its given text instead of printing raw bytes.
void PrintTo(const TTextRow &ARow, std::ostream *AStream) {
    *AStream << '"' << ARow.Given << '"';
}

class ErrorTextTest : public ::testing::TestWithParam<TTextRow> {};

// The rows expect a full stop after letters, digits, a slash and an umlaut, but none after a full
// stop, blank, quote or hyphen. An empty text stays empty.
TEST_P(ErrorTextTest, FullStopAddedAfterCharactersAboveFullStop) {
    EXPECT_EQ(TApplication::ErrorReportText(QString::fromUtf8(GetParam().Given)),
              QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Application, ErrorTextTest,
    ::testing::Values(TTextRow{"Bitmap image is not valid", "Bitmap image is not valid."},
                      TTextRow{"Unable to write to /a/b.ini", "Unable to write to /a/b.ini."},
                      TTextRow{"Ends with a full stop.", "Ends with a full stop."},
                      TTextRow{"Ends with a blank ", "Ends with a blank "},
                      TTextRow{"Ends with a quote \"", "Ends with a quote \""},
                      TTextRow{"Ends with a hyphen -", "Ends with a hyphen -"},
                      TTextRow{"Ends with a slash /", "Ends with a slash /."},
                      TTextRow{"Ends with a digit 7", "Ends with a digit 7."},
                      TTextRow{"Ends with an umlaut ä", "Ends with an umlaut ä."},
                      TTextRow{"", ""}));

TEST(ApplicationGuard, HandsEveryEscapingErrorToTheReportAndGoesOn) {
    TestApplication();
    QStringList Captions, Texts;
    // The seam receives each report's caption and text. It is reset to empty at the end so later
    // tests see the default report.
    TApplication::setErrorReportSeam([&](const QString &ACaption, const QString &AText) {
        Captions << ACaption;
        Texts << AText;
    });
    bool StepAfterError = false;
    // The throw ends the lambda before StepAfterError is set. Guard must catch the exception and
    // return, not let it escape the test.
    TApplication::Guard([&] {
        throw std::runtime_error("Stream read error");
        StepAfterError = true;
    });
    // A thrown int is not a std::exception, yet it must still be reported, as "Unknown error.".
    TApplication::Guard([] { throw 42; });
    // A guarded call that throws nothing adds no report, so exactly two captions and texts are
    // expected.
    TApplication::Guard([] {});
    TApplication::setErrorReportSeam({});

    EXPECT_FALSE(StepAfterError);
    // Both texts end in a full stop, added to the thrown message as ErrorReportText does.
    EXPECT_EQ(Texts, QStringList({"Stream read error.", "Unknown error."}));
    // The program's name, not the program file's ("tavrel" once installed, here controls_test).
    EXPECT_EQ(Captions, QStringList(2, QStringLiteral("Tavrel")));
}

} // namespace

namespace {

// Centred on the main window wherever the active window is, and on an open dialog over it.
TEST(ApplicationErrorReport, IsAModalErrorBoxWithOneOkButtonCentredOnTheMainWindow) {
    TestApplication();
    QWidget Main, Other;
    Main.setGeometry(380, 260, 400, 300); // within the offscreen screen of 800 x 600
    Other.setGeometry(0, 0, 200, 100);
    Main.show();
    // Another window is made active so that centring on the active window would fail the check.
    Other.show();
    Other.activateWindow();
    TApplication::setMainWindow(&Main);
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QList<QAbstractButton *> Buttons;
    QPoint Centre;
    // ShowException returns only once the box closes. The zero timer therefore fires while the box
    // is up: it records the box's properties and clicks OK to close it.
    QTimer::singleShot(0, [&] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(Box, nullptr);
        Title = Box->windowTitle();
        Text = Box->text();
        Icon = Box->icon();
        Buttons = Box->buttons();
        Centre = Box->frameGeometry().center();
        Box->button(QMessageBox::Ok)->click();
    });
    TApplication::ShowException(QStringLiteral("Bitmap image is not valid"));
    // Clearing the main window keeps a pointer to the stack widget Main from outliving it.
    TApplication::setMainWindow(nullptr);
    // A tolerance of 2 pixels allows for rounding when the box is centred.
    EXPECT_NEAR(Centre.x(), Main.frameGeometry().center().x(), 2);
    EXPECT_NEAR(Centre.y(), Main.frameGeometry().center().y(), 2);
    EXPECT_EQ(Title, QStringLiteral("Tavrel"));
    EXPECT_EQ(Text, QStringLiteral("Bitmap image is not valid."));
    EXPECT_EQ(Icon, QMessageBox::Critical);
    EXPECT_EQ(Buttons.size(), 1);
}

} // namespace
