// SPDX-License-Identifier: MIT
#include "tests/ui/form_fixture.h"

#include "ui/balloon_picture.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// The fourth timer's hint. Each \r separates two lines; the fit checks split on it.
const QString FirstMarkHint = QStringLiteral("Click on bitmap image\rto mark first point");

QRgb Rgb(QRgb AValue) {
    return qRgb(qRed(AValue), qGreen(AValue), qBlue(AValue));
}

// The window with the start-up hint's timer stopped, so that only the test shows the balloon.
class TBalloonTest : public TFormTest {
protected:
    // With the start-up timer stopped, a balloon appears only when a test shows one.
    void SetUp() override {
        TFormTest::SetUp();
        Form->Timer2->setEnabled(false);
    }

    // The scroll box's viewport holds the bitmap, the balloon and its label; positions and grabs
    // are taken in its coordinates.
    QWidget *PictureArea() const { return Form->ScrollBox1->viewport(); }

    // These are not opposites. isVisible also needs every ancestor shown, while isHidden only
    // reads each widget's own flag, so a balloon with one part shown and one hidden satisfies
    // neither.
    bool BalloonShown() const { return Form->Image2->isVisible() && Form->Label4->isVisible(); }
    bool BalloonHidden() const { return Form->Image2->isHidden() && Form->Label4->isHidden(); }

    // A bitmap of one colour under the balloon, larger than the picture area.
    void ShowPlainBitmap(QColor AColour) {
        // The bitmap is larger than the picture area, so the bitmap lies under any balloon
        // position the tests use.
        QImage Bitmap(1400, 900, QImage::Format_RGB888);
        Bitmap.fill(AColour);
        Form->Image1->setPicture(Bitmap);
        Form->Image1->setGeometry(0, 0, Bitmap.width(), Bitmap.height());
    }

    // Real pointer events, delivered by the window system layer to the control under the
    // pointer.
    void MovePointer(QWidget *AControl, QPoint APosition) {
        // The event is sent to the window in form coordinates, so Qt delivers it to whichever
        // control lies under that point, as a real pointer would be.
        QTest::mouseMove(Form->windowHandle(), AControl->mapTo(Form.get(), APosition));
    }
    void Click(QWidget *AControl, QPoint APosition) {
        const QPoint InWindow = AControl->mapTo(Form.get(), APosition);
        QTest::mousePress(Form->windowHandle(), Qt::LeftButton, {}, InWindow);
        QTest::mouseRelease(Form->windowHandle(), Qt::LeftButton, {}, InWindow);
    }
};

// A 10 ms interval lets the start timer fire quickly. Once it has fired, it must be off and the
// hide timer Timer1 must be running.
TEST_F(TBalloonTest, StartsHiddenAndTheStartTimerShowsTheFirstHintOnce) {
    EXPECT_TRUE(BalloonHidden());
    EXPECT_FALSE(Form->Timer1->isEnabled());
    Form->Timer2->setInterval(10);
    Form->Timer2->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return BalloonShown(); }, 30000));
    EXPECT_FALSE(Form->Timer2->isEnabled());
    EXPECT_TRUE(Form->Timer1->isEnabled());
    EXPECT_EQ(Form->Label4->text(),
              QStringLiteral("Open PCB screendump\rBMP or PNG file (.bmp, .png)"));
    // Both lines within the balloon's 193 pixels: a longer one would be cut at both ends.
    for (const QString &Line : Form->Label4->text().split(u'\r'))
        EXPECT_LE(Form->Label4->fontMetrics().horizontalAdvance(Line), Form->Label4->width())
            << Line.toStdString();
}

// Timer and Handler are pointers to members, so one table can drive each hint's own timer and
// handler on the fixture's form.
struct THintCase {
    const char *Name;
    TTimer *TForm2::*Timer;
    void (TForm2::*Handler)();
    QPoint Image2Position;
    QPoint Label4Position;
    const char *Text;
};

// Lets gtest print a case by its name.
std::ostream &operator<<(std::ostream &AStream, const THintCase &ACase) {
    return AStream << ACase.Name;
}

// The label always sits 22 pixels right of and 32 below the balloon, as with (17, 0) and (39, 32).
// The fourth and fifth hints sit at y 300; the others sit at y 0.
const THintCase HintCases[] = {
    {"Timer2",
     &TForm2::Timer2,
     &TForm2::Timer2Timer,
     {17, 0},
     {39, 32},
     "Open PCB screendump\rBMP or PNG file (.bmp, .png)"},
    {"Timer3",
     &TForm2::Timer3,
     &TForm2::Timer3Timer,
     {254, 0},
     {276, 32},
     "Select distance between two\rknown reference points"},
    {"Timer4",
     &TForm2::Timer4,
     &TForm2::Timer4Timer,
     {254, 300},
     {276, 332},
     "Click on bitmap image\rto mark first point"},
    {"Timer5",
     &TForm2::Timer5,
     &TForm2::Timer5Timer,
     {484, 300},
     {506, 332},
     "Now click on second point\r(300 mils to the right of first point)"},
    {"Timer6",
     &TForm2::Timer6,
     &TForm2::Timer6Timer,
     {426, 0},
     {448, 32},
     "Use these buttons to fine-tune, then\r\"Print\" prints at 600 dpi"},
};

class THintTest : public TBalloonTest, public ::testing::WithParamInterface<THintCase> {};

// The timer is switched on first so the test can see the handler switch it off. 300 mils makes the
// fifth hint's text match the table.
TEST_P(THintTest, ShowsItsTextAtItsAnchorAndSwitchesItsTimerOff) {
    const THintCase &Hint = GetParam();
    Form->Calibration.FButtonMils = 300;
    // Applies the member pointer to the form to reach that case's timer.
    TTimer *Timer = (*Form).*Hint.Timer;
    Timer->setEnabled(true);

    ((*Form).*Hint.Handler)();

    EXPECT_FALSE(Timer->isEnabled());
    EXPECT_TRUE(BalloonShown());
    EXPECT_TRUE(Form->Timer1->isEnabled());
    EXPECT_EQ(Form->Image2->pos(), Hint.Image2Position);
    EXPECT_EQ(Form->Image2->size(), QSize(228, 73));
    EXPECT_EQ(Form->Label4->pos(), Hint.Label4Position);
    EXPECT_EQ(Form->Label4->size(), QSize(193, 34));
    EXPECT_EQ(Form->Label4->text(), QString::fromUtf8(Hint.Text));
}

INSTANTIATE_TEST_SUITE_P(Hints, THintTest, ::testing::ValuesIn(HintCases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// The reference hint enables SpeedButton1 and Button12 and disables Button2.
TEST_F(TBalloonTest, ReferenceHintBeginsStageOne) {
    Form->Timer3Timer();
    EXPECT_TRUE(Form->SpeedButton1->isEnabled());
    EXPECT_TRUE(Form->Button12->isEnabled());
    EXPECT_FALSE(Form->Button2->isEnabled());
}

// The reference hint alone sits at y 0, but after the first-point hint it stays at y 300. The open
// hint returns the balloon to y 0 afterwards.
TEST_F(TBalloonTest, HintsWithoutARowOfTheirOwnKeepTheCurrentRow) {
    Form->Timer4Timer();
    Form->Timer3Timer();
    EXPECT_EQ(Form->Image2->pos(), QPoint(254, 300));
    EXPECT_EQ(Form->Label4->pos(), QPoint(276, 332));
    Form->Timer6Timer();
    Form->Timer2Timer();
    EXPECT_EQ(Form->Image2->pos(), QPoint(17, 0));
}

TEST_F(TBalloonTest, AnchorsAndTextsAreReadWhenTheTimerFires) {
    Form->SpeedButton3->move(300, 4);
    Form->Timer4Timer();
    // The balloon now lies 28 pixels left of the button's new x of 300, so its anchor is read when
    // the handler runs.
    EXPECT_EQ(Form->Image2->x(), 272);

    Form->Calibration.FButtonMils = -1500;
    Form->Timer5Timer();
    EXPECT_EQ(
        Form->Label4->text(),
        QStringLiteral("Now click on second point\r(-1500 mils to the right of first point)"));
}

// The last hint names the resolution Print will use, whatever the box holds.
TEST_F(TBalloonTest, PrintHintNamesTheResolutionInForce) {
    // Each case builds on the one before, since Edit1KeyUp is what takes the box's text. The last
    // case, typed without a key release, still shows the 600 left by the empty case.
    const struct {
        const char *Typed;
        bool KeyReleased;
        const char *InForce;
    } Cases[] = {
        {"1200", true, "1200"},
        {" 0x4B0", true, "1200"},
        // Not a number: Print uses 600.
        {"6&00", true, "600"},
        {"", true, "600"},
        // Pasted with the mouse: not taken until a key is released in the box.
        {"2400", false, "600"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Form->Edit1->setText(QString::fromUtf8(Case.Typed));
        if (Case.KeyReleased)
            Form->Edit1KeyUp();
        Form->Timer6Timer();
        EXPECT_EQ(Form->Label4->text(),
                  QStringLiteral("Use these buttons to fine-tune, then\r\"Print\" prints at ") +
                      QString::fromUtf8(Case.InForce) + QStringLiteral(" dpi"));
    }
}

// Each line of every hint within the label's width, measured in the label's own font: a longer
// line would be cut off at both ends.
TEST_F(TBalloonTest, EveryHintFitsItsBox) {
    // Measures each \r-separated line of the current text in the label's own font against its
    // width.
    const auto ExpectFits = [this](const QString &AWhat) {
        for (const QString &Line : Form->Label4->text().split(u'\r'))
            EXPECT_LE(Form->Label4->fontMetrics().horizontalAdvance(Line), Form->Label4->width())
                << AWhat << ": " << Line;
    };
    Form->Timer2Timer();
    ExpectFits("open");
    Form->Timer3Timer();
    ExpectFits("reference");
    Form->Timer4Timer();
    ExpectFits("first point");
    for (const std::int32_t Mils : {100, 2000}) {
        Form->Calibration.FButtonMils = Mils;
        Form->Timer5Timer();
        ExpectFits(QString::number(Mils) + " mils");
    }
    // Includes both 32-bit extremes. The ASSERT checks that the key release stored exactly that
    // number before the hint is built.
    for (const std::int32_t Dpi : {1, 600, 1200, 2400, 25060, 99999, 2147483647, -2147483647 - 1}) {
        Form->Edit1->setText(QString::number(Dpi));
        Form->Edit1KeyUp();
        ASSERT_EQ(Form->Calibration.FPrinterDpi, Dpi);
        Form->Timer6Timer();
        ExpectFits(QString::number(Dpi) + " dpi");
    }
}

TEST_F(TBalloonTest, BalloonDrawsOverTheBitmapWithItsWhiteSeeThrough) {
    // A non-white background shows where the picture's white is drawn as see-through.
    const QColor Background(30, 120, 200);
    ShowPlainBitmap(Background);
    Form->Timer2Timer();
    const QImage Area = PictureArea()->grab().toImage();
    const QImage Picture = DrawBalloonPicture();
    const QRect Balloon = Form->Image2->geometry();
    const QRect Label = Form->Label4->geometry();
    // The control is 228 by 73, smaller than the 300 by 75 picture, so the picture is clipped.
    ASSERT_EQ(Balloon, QRect(17, 0, 228, 73));

    int Mismatches = 0;
    for (int Y = Balloon.top(); Y <= Balloon.bottom(); ++Y)
        for (int X = Balloon.left(); X <= Balloon.right(); ++X) {
            // The label covers this part of the balloon and is checked separately below.
            if (Label.contains(X, Y))
                continue;
            const QRgb Drawn = Rgb(Picture.pixel(X - Balloon.left(), Y - Balloon.top()));
            const QRgb Expected = Drawn == qRgb(255, 255, 255) ? Background.rgb() : Drawn;
            if (Rgb(Area.pixel(X, Y)) != Expected && ++Mismatches <= 5)
                ADD_FAILURE() << "at " << X << ", " << Y;
        }
    EXPECT_EQ(Mismatches, 0);
    // Beyond the control's bounds the picture's white margin is clipped, not drawn.
    EXPECT_EQ(Rgb(Area.pixel(Balloon.right() + 1, 40)), Background.rgb());
    EXPECT_EQ(Rgb(Area.pixel(40, Balloon.bottom() + 1)), Background.rgb());

    // The label: its whole rectangle yellow but for dark text in two lines at its top.
    const QRgb Yellow = qRgb(255, 242, 0);
    int YellowCount = 0;
    int InkBelowTheLines = 0;
    for (int Y = Label.top(); Y <= Label.bottom(); ++Y)
        for (int X = Label.left(); X <= Label.right(); ++X) {
            const QRgb Pixel = Rgb(Area.pixel(X, Y));
            if (Pixel == Yellow)
                ++YellowCount;
            else if (Y - Label.top() >= 2 * 13 || qGray(Pixel) > qGray(Yellow))
                ++InkBelowTheLines;
        }
    // For the 193 by 34 label, this means more than 4921 of its 6562 pixels.
    EXPECT_GT(YellowCount, Label.width() * Label.height() * 3 / 4);
    EXPECT_EQ(InkBelowTheLines, 0) << "pixels lighter than the ground, or below the two lines";
}

// Timers fire late on a busy machine (ctest -j on two cores), never early: each bound below
// is one that the fault could never meet, with the time between two steps as the margin for
// lateness.

// Hidden before a full interval has passed since the second showing, which a restarted hide
// timer could never do.
TEST_F(TBalloonTest, SecondShowingKeepsTheFirstHideTime) {
    // The balloon is shown at 0 and shown again at about 1000 ms; it must hide within 2000 ms of
    // the second showing.
    const int Interval = 2000;
    Form->Timer1->setInterval(Interval);
    Form->Timer2Timer();
    QTest::qWait(Interval / 2);
    // If the balloon is already hidden here, the timer ran so late that the test cannot tell
    // anything.
    ASSERT_TRUE(BalloonShown()) << "the machine is too slow for this test";
    QElapsedTimer SinceSecondShowing;
    SinceSecondShowing.start();
    Form->Timer6Timer();
    EXPECT_EQ(Form->Image2->pos(), QPoint(426, 0));
    ASSERT_TRUE(QTest::qWaitFor([this] { return BalloonHidden(); }, 5 * Interval));
    EXPECT_LT(SinceSecondShowing.elapsed(), Interval);
}

TEST_F(TBalloonTest, ShowingAfterAHideLastsAFullInterval) {
    const int Interval = 400;
    Form->Timer1->setInterval(Interval);
    Form->Timer2Timer();
    QTest::qWait(Interval / 2);
    // A pointer move over the balloon hides it and stops the hide timer.
    Form->Image2MouseMove();
    EXPECT_TRUE(BalloonHidden());
    EXPECT_FALSE(Form->Timer1->isEnabled());

    QElapsedTimer SinceShowing;
    SinceShowing.start();
    Form->Timer4Timer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return BalloonHidden(); }, 5 * Interval));
    // Allows up to 5 ms short of the interval.
    EXPECT_GE(SinceShowing.elapsed(), Interval - 5);
}

TEST_F(TBalloonTest, TwoSwitchingsOnWithinAnIntervalGiveOneHintAfterTheFirst) {
    const int Interval = 2000;
    Form->Timer4->setInterval(Interval);
    int Hints = 0;
    qint64 FirstHintAfter = 0;
    QElapsedTimer SinceFirstSwitchingOn;
    // Counts the hints fired by Timer4. The test's connection runs alongside the form's own
    // handler.
    QObject::connect(Form->Timer4, &TTimer::timer, Form.get(), [&] {
        if (++Hints == 1)
            FirstHintAfter = SinceFirstSwitchingOn.elapsed();
    });

    SinceFirstSwitchingOn.start();
    Form->Timer4->setEnabled(true);
    QTest::qWait(Interval / 2);
    const qint64 SecondSwitchingOnAt = SinceFirstSwitchingOn.elapsed();
    // A second switching on, half an interval in, must not restart the count.
    Form->Timer4->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return BalloonShown(); }, 5 * Interval));
    EXPECT_LT(FirstHintAfter, SecondSwitchingOnAt + Interval) << "restarted by the second";
    // A further wait of more than an interval shows that no second hint follows, since the handler
    // switches its timer off.
    QTest::qWait(Interval + 100);
    EXPECT_EQ(Hints, 1);
    EXPECT_EQ(Form->Label4->text(), FirstMarkHint);
}

// Hiding leaves Timer5's pending hint enabled.
TEST_F(TBalloonTest, HideActionLeavesPendingHintsAlone) {
    Form->Timer2Timer();
    Form->Timer5->setEnabled(true);
    Form->Button1MouseMove();
    Form->Timer1Timer();
    EXPECT_TRUE(BalloonHidden());
    EXPECT_TRUE(Form->Timer5->isEnabled());

    // On a hidden balloon nothing changes.
    Form->Timer1Timer();
    EXPECT_TRUE(BalloonHidden());
    EXPECT_FALSE(Form->Timer1->isEnabled());
}

// The top row holds the open hint's balloon at y 0; the lower row holds the first-point hint's
// balloon at y 300.
enum TRow { roTop, roLower };

struct TMoveCase {
    const char *Name;
    TRow Row;
    // A function, not a pointer, because the form is built in SetUp, after this static table.
    QWidget *(*Control)(TForm2 &);
    QPoint Position;
    bool StaysShown;
};

std::ostream &operator<<(std::ostream &AStream, const TMoveCase &ACase) {
    return AStream << ACase.Name;
}

// A lambda that captures nothing converts to the plain function pointer that TMoveCase holds.
#define AT(Name) [](TForm2 &AForm) -> QWidget * { return AForm.Name; }

// Positions are in each control's own coordinates. See-through and outline pixels of the balloon
// hide it, and so do disabled buttons. The tool bar hides it only while the balloon is on the top
// row. The label, other labels, the box and the bitmap keep it shown.
const TMoveCase MoveCases[] = {
    {"SeeThroughCornerOfTheBalloon", roTop, AT(Image2), {2, 2}, false},
    {"SeeThroughRightOfTheBody", roLower, AT(Image2), {225, 40}, false},
    {"BodyOutlineBelowTheLabel", roTop, AT(Image2), {100, 69}, false},
    {"TailTip", roLower, AT(Image2), {29, 0}, false},
    {"LabelTopLeft", roTop, AT(Label4), {1, 1}, true},
    {"LabelBottomRight", roLower, AT(Label4), {191, 32}, true},
    {"ToolBarPanelWithTheBalloonOnTop", roTop, AT(Panel1), {700, 16}, false},
    {"ToolBarPanelWithTheBalloonLower", roLower, AT(Panel1), {700, 16}, true},
    {"OpenButtonWithTheBalloonOnTop", roTop, AT(Button1), {30, 10}, false},
    {"OpenButtonWithTheBalloonLower", roLower, AT(Button1), {30, 10}, true},
    {"DisabledPrintButton", roTop, AT(Button2), {20, 10}, false},
    {"DisabledSpeedButton", roTop, AT(SpeedButton3), {15, 10}, false},
    {"StatusLine", roTop, AT(Label1), {3, 5}, true},
    {"MarkMilsLabel", roTop, AT(Label2), {10, 5}, true},
    {"PrinterDpiLabel", roTop, AT(Label3), {10, 5}, true},
    {"PrinterDpiBox", roTop, AT(Edit1), {20, 10}, true},
    {"BitmapBesideTheBalloon", roTop, AT(Image1), {600, 200}, true},
};

class TMoveTest : public TBalloonTest, public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(TMoveTest, PointerMoveHidesTheBalloonOrNot) {
    const TMoveCase &Move = GetParam();
    ShowPlainBitmap(Qt::darkGreen);
    // The pointer first rests on the bitmap at (900, 500), away from both balloon positions.
    MovePointer(PictureArea(), {900, 500});
    if (Move.Row == roTop)
        Form->Timer2Timer();
    else
        Form->Timer4Timer();
    ASSERT_TRUE(BalloonShown());

    QWidget *Control = Move.Control(*Form);
    // Guards the table: each position must lie inside its control.
    ASSERT_TRUE(Control->rect().contains(Move.Position));
    MovePointer(Control, Move.Position);

    EXPECT_EQ(BalloonShown(), Move.StaysShown);
    EXPECT_EQ(Form->Timer1->isEnabled(), Move.StaysShown);
}

INSTANTIATE_TEST_SUITE_P(Moves, TMoveTest, ::testing::ValuesIn(MoveCases),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TBalloonTest, ToolBarRuleLooksAtTheRowAlone) {
    // A hidden balloon on the lower row: the rule does nothing, shown or not.
    Form->Timer4Timer();
    Form->Timer1Timer();
    Form->Button1MouseMove();
    EXPECT_EQ(Form->Image2->y(), 300);

    // A balloon shown on the top row and then scrolled away from the tool bar stays.
    ShowPlainBitmap(Qt::darkGreen);
    Form->Timer6Timer();
    // Scrolling by 40 moves the balloon to y -40 and the label to 32 - 40 = -8. Off row 0, the
    // balloon stays when the pointer crosses the tool bar.
    Form->ScrollBox1->verticalScrollBar()->setValue(40);
    EXPECT_EQ(Form->Image2->y(), -40);
    EXPECT_EQ(Form->Label4->y(), -8);
    MovePointer(Form->Panel1, {700, 16});
    EXPECT_TRUE(BalloonShown());

    // Scrolled back to row 0, the tool bar hides it again.
    Form->ScrollBox1->verticalScrollBar()->setValue(0);
    MovePointer(Form->Button1, {30, 10});
    EXPECT_TRUE(BalloonHidden());
}

TEST_F(TBalloonTest, PressOnTheShownBalloonNeverReachesTheBitmap) {
    ShowPlainBitmap(Qt::darkGreen);
    QSignalSpy BitmapPresses(Form->Image1, &TImage::mouseDown);
    // Points of the lower-row balloon, in picture-area coordinates: in the label, on a
    // see-through corner, on the yellow body right of the label.
    const QPoint Points[] = {{350, 345}, {256, 302}, {475, 350}};
    for (const QPoint &Point : Points) {
        SCOPED_TRACE(Point.x());
        // Hides whatever balloon the previous point left, so the first press meets the bitmap
        // alone.
        Form->Timer1Timer();
        MovePointer(PictureArea(), Point);
        Click(PictureArea(), Point);
        ASSERT_EQ(BitmapPresses.count(), 1) << "with the balloon hidden the bitmap takes it";
        BitmapPresses.clear();

        // The balloon appears under the resting pointer.
        Form->Timer4Timer();
        Click(PictureArea(), Point);
        EXPECT_EQ(BitmapPresses.count(), 0);
        EXPECT_TRUE(BalloonShown());
    }
}

} // namespace
