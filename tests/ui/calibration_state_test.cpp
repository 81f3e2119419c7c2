// SPDX-License-Identifier: MIT
// What the window shows of the calibration never disagrees with what Print uses: every action
// from every state leaves the status line, the strip, the marker lines and Print consistent.

#include "tests/ui/form_fixture.h"

#include "core/measurement.h"
#include "tests/platform/print_output_check.h"

#include <QPrinter>

#include <ostream>
#include <string>
#include <vector>

namespace {

class CalibrationStateTest : public TFormTest {
protected:
    QString CopySample(const QString &AName) {
        const QString Target = TempPath(AName);
        QFile::remove(Target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TAVREL_SAMPLES_DIR "/board-1000dpi.bmp"), Target));
        return Target;
    }

    // Shift takes the plain column under the pointer, whatever the board shows there.
    void ClickPicture(int AColumn) {
        QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(AColumn, 500));
    }

    // The rule itself, whatever the state: Print exactly while a resolution is in force, the
    // strip naming that resolution and no other, each marker line on its mark.
    void ExpectConsistent() const {
        const TCalibration &Calibration = Form->Calibration;
        const std::optional<TBitmapResolution> Resolution = Calibration.ResolutionInForce();
        EXPECT_EQ(Form->Button2->isEnabled(), Resolution.has_value());
        const std::string Strip = Form->ExactStrip->text().toStdString();
        if (Resolution) {
            EXPECT_GT(Resolution->WholeDpi, 0);
            EXPECT_NE(Strip.find("resolution " + PixelsPerInchText(Resolution->PixelsPerInch())),
                      std::string::npos)
                << Strip;
        } else {
            EXPECT_EQ(Strip.find("resolution"), std::string::npos) << Strip;
        }
        EXPECT_EQ(Form->Label1->text().toStdString(), Calibration.StatusText);
        if (Form->Shape1->isVisible()) {
            EXPECT_EQ(Form->Shape1->x(), Form->Image1->x() + Calibration.FX1);
        }
        if (Form->Shape2->isVisible()) {
            EXPECT_EQ(Form->Shape2->x(), Form->Image1->x() + Calibration.FX2);
        }
        for (const TErrorReport &Report : Reports)
            ADD_FAILURE() << "reported: " << Report.Text.toStdString();
    }

    static QByteArray FileContent(const QString &APath) {
        QFile File(APath);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }
};

enum TState { stUncalibrated, stReference, stFirstMark, stCalibrated, stRightToLeft };
enum TAction {
    acReference,
    acMenuPick,
    acClick,
    acNudgeFirst,
    acNudgeSecond,
    acReset,
    acOpenCalibrated,
    acOpenUncalibrated,
    acCancelledOpen
};

const char *const StateNames[] = {"uncalibrated capture", "reference chosen", "first mark",
                                  "calibrated", "marked right to left"};
const char *const ActionNames[] = {"reference 200",   "menu pick 1000",    "click at 250",
                                   "first mark >",    "second mark <",     "Reset",
                                   "open calibrated", "open uncalibrated", "cancelled open"};

struct TTransition {
    TState State;
    TAction Action;
    std::string Status;
    bool FirstMarker, SecondMarker, Print;
};

void PrintTo(const TTransition &ARow, std::ostream *AStream) {
    *AStream << StateNames[ARow.State] << ", then " << ActionNames[ARow.Action];
}

const std::string Dpi1000 = "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000";
const std::string Reversed = "X1 = 400 , X2 = 100 , 300 mils = -300 points ,  dpi = -1000";
const std::string OtherCapture = "X1 = 100 , X2 = 250 , 500 mils = 150 points ,  dpi = 300";

// Every action from every state.
const TTransition EveryTransition[] = {
    {stUncalibrated, acReference, "Mark X1", false, false, false},
    {stReference, acReference, "Mark X1", false, false, false},
    {stFirstMark, acReference, "Mark X1", false, false, false},
    {stCalibrated, acReference, "Mark X1", false, false, false},
    {stRightToLeft, acReference, "Mark X1", false, false, false},

    {stUncalibrated, acMenuPick, "Mark X1", false, false, false},
    {stReference, acMenuPick, "Mark X1", false, false, false},
    {stFirstMark, acMenuPick, "Mark X1", false, false, false},
    {stCalibrated, acMenuPick, "Mark X1", false, false, false},
    {stRightToLeft, acMenuPick, "Mark X1", false, false, false},

    {stUncalibrated, acClick, "Choose a reference distance first", false, false, false},
    {stReference, acClick, "X1 = 250 , mark x2", true, false, false},
    {stFirstMark, acClick, "X1 = 100 , X2 = 250 , 300 mils = 150 points ,  dpi = 500", true, true,
     true},
    {stCalibrated, acClick, Dpi1000, true, true, true},
    {stRightToLeft, acClick, Reversed, true, true, true},

    {stUncalibrated, acNudgeFirst, "", false, false, false},
    {stReference, acNudgeFirst, "Mark X1", false, false, false},
    {stFirstMark, acNudgeFirst, "X1 = 101 , mark x2", true, false, false},
    {stCalibrated, acNudgeFirst, "X1 = 101 , X2 = 400 , 300 mils = 299 points ,  dpi = 997", true,
     true, true},
    {stRightToLeft, acNudgeFirst, "X1 = 401 , X2 = 100 , 300 mils = -301 points ,  dpi = -1003",
     true, true, true},

    {stUncalibrated, acNudgeSecond, "", false, false, false},
    {stReference, acNudgeSecond, "Mark X1", false, false, false},
    {stFirstMark, acNudgeSecond, "X1 = 100 , mark x2", true, false, false},
    {stCalibrated, acNudgeSecond, "X1 = 100 , X2 = 399 , 300 mils = 299 points ,  dpi = 997", true,
     true, true},
    {stRightToLeft, acNudgeSecond, "X1 = 400 , X2 = 99 , 300 mils = -301 points ,  dpi = -1003",
     true, true, true},

    {stUncalibrated, acReset, "", false, false, false},
    {stReference, acReset, "", false, false, false},
    {stFirstMark, acReset, "", false, false, false},
    {stCalibrated, acReset, "", false, false, false},
    {stRightToLeft, acReset, "", false, false, false},

    {stUncalibrated, acOpenCalibrated, OtherCapture, true, true, true},
    {stReference, acOpenCalibrated, OtherCapture, true, true, true},
    {stFirstMark, acOpenCalibrated, OtherCapture, true, true, true},
    {stCalibrated, acOpenCalibrated, OtherCapture, true, true, true},
    {stRightToLeft, acOpenCalibrated, OtherCapture, true, true, true},

    {stUncalibrated, acOpenUncalibrated, "", false, false, false},
    {stReference, acOpenUncalibrated, "", false, false, false},
    {stFirstMark, acOpenUncalibrated, "", false, false, false},
    {stCalibrated, acOpenUncalibrated, "", false, false, false},
    {stRightToLeft, acOpenUncalibrated, "", false, false, false},

    // The dialog cancelled reads the shown capture's file again: a reference or a first mark
    // not yet saved is gone, a saved calibration comes back.
    {stUncalibrated, acCancelledOpen, "", false, false, false},
    {stReference, acCancelledOpen, "", false, false, false},
    {stFirstMark, acCancelledOpen, "", false, false, false},
    {stCalibrated, acCancelledOpen, Dpi1000, true, true, true},
    {stRightToLeft, acCancelledOpen, Reversed, true, true, true},
};

class Transitions : public CalibrationStateTest, public testing::WithParamInterface<TTransition> {
protected:
    void Enter(TState AState) {
        Open(CopySample(QStringLiteral("board.bmp")));
        Form->Timer3Timer();
        if (AState == stUncalibrated)
            return;
        QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
        if (AState == stReference)
            return;
        ClickPicture(AState == stRightToLeft ? 400 : 100);
        if (AState == stFirstMark)
            return;
        ClickPicture(AState == stRightToLeft ? 100 : 400);
    }

    void Act(TAction AAction) {
        switch (AAction) {
        case acReference:
            QTest::mouseClick(Form->SpeedButton2, Qt::LeftButton);
            break;
        case acMenuPick:
            Form->N10001->trigger();
            break;
        case acClick:
            ClickPicture(250);
            break;
        case acNudgeFirst:
            QTest::mouseClick(Form->Button8, Qt::LeftButton);
            break;
        case acNudgeSecond:
            QTest::mouseClick(Form->Button10, Qt::LeftButton);
            break;
        case acReset:
            QTest::mouseClick(Form->Button12, Qt::LeftButton);
            break;
        case acOpenCalibrated:
            WriteFile(TempPath(QStringLiteral("other.ini")),
                      "[settings]\r\nx1=100\r\nx2=250\r\nbuttonmils=500\r\n");
            Open(CopySample(QStringLiteral("other.bmp")));
            break;
        case acOpenUncalibrated:
            Open(CopySample(QStringLiteral("plain.bmp")));
            break;
        case acCancelledOpen:
            CancelOpenDialog();
            QTest::mouseClick(Form->Button1, Qt::LeftButton);
            break;
        }
    }
};

TEST_P(Transitions, LeaveStatusStripMarkersAndPrintConsistent) {
    const TTransition &Row = GetParam();
    Enter(Row.State);
    Act(Row.Action);
    EXPECT_EQ(Form->Label1->text().toStdString(), Row.Status);
    EXPECT_EQ(Form->Shape1->isVisible(), Row.FirstMarker);
    EXPECT_EQ(Form->Shape2->isVisible(), Row.SecondMarker);
    EXPECT_EQ(Form->Button2->isEnabled(), Row.Print);
    ExpectConsistent();
    if (Row.Action == acMenuPick) {
        // The pick is the reference at once, and the button shows it down.
        EXPECT_EQ(Form->Calibration.FButtonMils, 1000);
        EXPECT_TRUE(Form->SpeedButton4->isChecked());
        EXPECT_EQ(Form->SpeedButton4->text(), "1000");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryActionFromEveryState, Transitions,
                         testing::ValuesIn(EveryTransition));

// Marked right to left, the same two pads print at the same size, the right way round.
TEST_F(CalibrationStateTest, MarksInEitherOrderPrintTheSame) {
    std::vector<QSizeF> Printed[2];
    for (const bool RightToLeft : {false, true}) {
        QFile::remove(TempPath(QStringLiteral("board.ini")));
        Open(CopySample(QStringLiteral("board.bmp")));
        Form->Timer3Timer();
        QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
        ClickPicture(RightToLeft ? 400 : 100);
        ClickPicture(RightToLeft ? 100 : 400);
        const QString Pdf =
            TempPath(RightToLeft ? QStringLiteral("r.pdf") : QStringLiteral("l.pdf"));
        const QPrinter &Device = ChoosePdfFile(Pdf);
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
        Printed[RightToLeft] = DrawnImageSizes(Pdf);
        // 1000 x 600 pixels at 1000 px/in and 600 printer dpi: 600 x 360 device pixels, 500
        // from the printable area's corner, on the page.
        ExpectPictureBoundingBox(Pdf, 600,
                                 ExpectedOnPaper(500, 500, 500 + 600, 500 + 360,
                                                 Device.pageLayout().paintRectPixels(600)),
                                 TempPath({}));
    }
    ASSERT_EQ(Printed[0].size(), 1u);
    // 1 x 0.6 inches, 72 points to the inch.
    EXPECT_NEAR(Printed[0][0].width(), 72.0, 0.01);
    EXPECT_EQ(Printed[1], Printed[0]);
}

// A capture in a folder that cannot be written: the user is told why and what to do, once, and
// the window goes on with the calibration in force for this run.
TEST_F(CalibrationStateTest, AnUnsavedCalibrationStaysInForceAndSaysSo) {
    ASSERT_TRUE(QDir(TempPath({})).mkdir(QStringLiteral("gone")));
    const QString Bitmap = TempPath(QStringLiteral("gone/board.bmp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVREL_SAMPLES_DIR "/board-1000dpi.bmp"), Bitmap));
    Open(Bitmap);
    // The folder goes away while the capture is open, as a removed stick would.
    ASSERT_TRUE(QDir(TempPath(QStringLiteral("gone"))).removeRecursively());
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100);
    ClickPicture(400);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text.toStdString(),
              "Unable to write to " + TempPath(QStringLiteral("gone/board.ini")).toStdString() +
                  ": No such file or directory.\rThe calibration is in force until the window "
                  "closes, but it is not saved: to keep it, copy the capture to a folder you can "
                  "write and open it from there.");
    Reports.clear();
    EXPECT_EQ(Form->Label1->text().toStdString(), Dpi1000);
    EXPECT_TRUE(Form->Shape2->isVisible());
    EXPECT_TRUE(Form->Button2->isEnabled());
    EXPECT_NE(Form->ExactStrip->text().indexOf(
                  QStringLiteral("not saved: in force until the window closes")),
              -1)
        << Form->ExactStrip->text().toStdString();
    ExpectConsistent();

    // Said once; the strip keeps saying it, and a cancelled open keeps what is in force.
    QTest::mouseClick(Form->Button11, Qt::LeftButton);
    CancelOpenDialog();
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_EQ(Form->Calibration.FX2, 401);
    EXPECT_NE(Form->ExactStrip->text().indexOf(QStringLiteral("not saved")), -1);
    ExpectConsistent();
}

// At the window's designed width the strip shows its whole message, the advice included, for a
// typed reference whose last digit limits the calibration, and while it is not saved.
TEST_F(CalibrationStateTest, TheStripShowsItsWholeMessageAtTheDesignedWidth) {
    ASSERT_TRUE(QDir(TempPath({})).mkdir(QStringLiteral("board.ini"))); // cannot be saved
    Open(CopySample(QStringLiteral("board.bmp")));
    Form->Timer3Timer();
    TypeReference(QStringLiteral("2.54 mm"));
    // 800 pixels: the reference's last digit weighs more than the marks.
    ClickPicture(100);
    ClickPicture(900);
    Reports.clear();
    ASSERT_EQ(Form->width(), 1008);
    const QStringList Lines = Form->ExactStrip->text().split(u'\r');
    ASSERT_EQ(Lines.size(), 2) << Form->ExactStrip->text().toStdString();
    EXPECT_TRUE(Lines[0].contains(QStringLiteral("not saved")));
    EXPECT_TRUE(Lines[1].contains(QStringLiteral("type it with more digits")));
    const QFontMetrics Metrics(Form->ExactStrip->font());
    for (const QString &Line : Lines)
        EXPECT_LE(Metrics.horizontalAdvance(Line), Form->ExactStrip->width()) << Line.toStdString();
    EXPECT_GE(Form->ExactStrip->height(), 2 * Metrics.height());
}

} // namespace
