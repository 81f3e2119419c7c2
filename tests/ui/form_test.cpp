// SPDX-License-Identifier: MIT
#include "tests/ui/form_fixture.h"

#include <QImage>
#include <QScrollBar>

#include <functional>

namespace {

// Returns the text a control shows: a button's caption, a TLabel's text or a line edit's contents.
// Any other kind of control, such as the panel, the scroll box, images and shapes, gives an empty
// string, which is why their table rows have empty captions.
QString CaptionOf(const QWidget *AControl) {
    if (const auto *Button = qobject_cast<const QAbstractButton *>(AControl))
        return Button->text();
    if (const auto *Label = qobject_cast<const TLabel *>(AControl))
        return Label->text();
    if (const auto *Edit = qobject_cast<const QLineEdit *>(AControl))
        return Edit->text();
    return {};
}

// Only a TSpeedButton carries a tag here. Every other control reads as 0, so table rows for
// labels, buttons and boxes expect 0.
int TagOf(const QWidget *AControl) {
    const auto *Button = qobject_cast<const TSpeedButton *>(AControl);
    return Button != nullptr ? Button->tag() : 0;
}

// Indexes the Parents array in ControlStartsAsDesigned, so the order of these values must match
// the order of that array's entries.
enum TParent { paPanel, paPictureArea, paWindow };

// One row per control: how to reach it on a form, its expected parent, caption, tag, and its
// enabled and visible states right after creation.
struct TControlRow {
    const char *Name;
    // A function rather than a pointer, because the table is built statically before any form
    // exists; each test applies it to its own fixture's form.
    std::function<QWidget *(TForm2 &)> Control;
    TParent Parent;
    const char *Caption;
    int Tag;
    bool Enabled;
    bool Visible;
};

// Gives each parameter a readable name in failure messages.
std::ostream &operator<<(std::ostream &AStream, const TControlRow &ARow) {
    return AStream << ARow.Name;
}

// Stringizes the member name and builds an accessor for it. The test then also checks that the
// widget's objectName equals that member name.
#define CONTROL(Name) #Name, [](TForm2 & AForm) -> QWidget * { return AForm.Name; }

// The speed buttons, Print, the nudge arrows and Reset start disabled; Open and the resolution box
// start enabled. SpeedButton4 shows "other" yet carries tag 500, the first value of PopupMenu1.
// Label1 starts with a caption of spaces rather than an empty one, so the caption and size checks
// still apply to it.
const TControlRow ControlTable[] = {
    {CONTROL(Panel1), paWindow, "", 0, true, true},
    {CONTROL(Label1), paPanel, "                ", 0, true, true},
    {CONTROL(SpeedButton1), paPanel, "100", 100, false, true},
    {CONTROL(SpeedButton2), paPanel, "200", 200, false, true},
    {CONTROL(SpeedButton3), paPanel, "300", 300, false, true},
    {CONTROL(SpeedButton4), paPanel, "other", 500, false, true},
    {CONTROL(SpeedButton5), paPanel, "400", 400, false, true},
    {CONTROL(Label2), paPanel, "Mark mils:", 0, true, true},
    {CONTROL(Label3), paPanel, "Printer DPI:", 0, true, true},
    {CONTROL(Button1), paPanel, "Open BMP", 0, true, true},
    {CONTROL(Button2), paPanel, "Print", 0, false, true},
    {CONTROL(Button4), paPanel, "<", 0, false, true},
    {CONTROL(Button8), paPanel, ">", 0, false, true},
    {CONTROL(Button10), paPanel, "<", 0, false, true},
    {CONTROL(Button11), paPanel, ">", 0, false, true},
    {CONTROL(Button12), paPanel, "Reset", 0, false, true},
    {CONTROL(Edit1), paPanel, "600", 0, true, true},
    {CONTROL(ScrollBox1), paWindow, "", 0, true, true},
    {CONTROL(ExactStrip), paWindow, "", 0, true, true},
    {CONTROL(Image1), paPictureArea, "", 0, true, true},
    {CONTROL(Shape2), paPictureArea, "", 0, true, false},
    {CONTROL(Shape1), paPictureArea, "", 0, true, false},
    {CONTROL(Image2), paPictureArea, "", 0, true, false},
    {CONTROL(Label4), paPictureArea, "Label4", 0, true, false},
};

// Combines the form fixture with one TControlRow per test instance.
class ControlTableTest : public TFormTest, public ::testing::WithParamInterface<TControlRow> {};

TEST_P(ControlTableTest, ControlStartsAsDesigned) {
    const TControlRow &Row = GetParam();
    QWidget *Control = Row.Control(*Form);
    // Picture-area controls are children of the scroll box's viewport, not of the scroll box
    // itself.
    const QWidget *Parents[] = {Form->Panel1, Form->ScrollBox1->viewport(), Form.get()};
    EXPECT_EQ(Control->parentWidget(), Parents[Row.Parent]);
    EXPECT_EQ(Control->objectName(), QString::fromLatin1(Row.Name));
    EXPECT_EQ(CaptionOf(Control), QString::fromLatin1(Row.Caption));
    EXPECT_EQ(TagOf(Control), Row.Tag);
    EXPECT_EQ(Control->isEnabled(), Row.Enabled);
    // isVisible is true only when every ancestor is shown too, so the visible rows also require
    // the fixture to have shown the window.
    EXPECT_EQ(Control->isVisible(), Row.Visible);
    // pixelSize returns -1 for a font sized in points, so this also requires the font to be set in
    // pixels.
    EXPECT_EQ(Control->font().pixelSize(), 11);
    // A caption shows whole: a label is as wide as its text, a button's or the box's text
    // fits inside its frame.
    const QFontMetrics Metrics = Control->fontMetrics();
    // TextShowMnemonic leaves out an '&' marker, so a caption like "1&200" is measured as it is
    // drawn.
    const int TextWidth = Metrics.size(Qt::TextShowMnemonic, CaptionOf(Control)).width();
    const auto *Label = qobject_cast<const TLabel *>(Control);
    // An auto-sizing label must be exactly as wide as its text. A label that does not auto-size
    // gets no width check. Buttons and edits need a 4-pixel margin: a caption 60 pixels wide needs
    // a control at least 64 wide.
    if (Label && Label->autoSize()) {
        EXPECT_EQ(Control->width(), TextWidth);
    } else if (!Label && !CaptionOf(Control).isEmpty()) {
        EXPECT_LE(TextWidth + 4, Control->width());
    }
    // Applies to every captioned control, labels included.
    if (!CaptionOf(Control).isEmpty()) {
        EXPECT_LE(Metrics.height(), Control->height());
    }
}

// Creates one test per table row.
INSTANTIATE_TEST_SUITE_P(Window, ControlTableTest, ::testing::ValuesIn(ControlTable));

// At the window's designed size the tool bar's controls stand inside the bar, none over
// another; below it the picture area and then the exact figures' strip fill the window's width
// to its bottom edge.
TEST_F(TFormTest, ControlsShareTheWindowWithoutOverlapping) {
    // Asserted, so the geometry checks below run only at the designed size.
    ASSERT_EQ(Form->size(), QSize(1008, 684));
    const QList<QWidget *> ToolBar =
        Form->Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The table's 16 paPanel rows: Label1 through Label3, the five speed buttons, the seven push
    // buttons and Edit1.
    ASSERT_EQ(ToolBar.size(), 16);
    for (qsizetype I = 0; I < ToolBar.size(); ++I) {
        const std::string Name = ToolBar[I]->objectName().toStdString();
        // The panel's rect and its children's geometries share the panel's own coordinates, so
        // this means the control lies wholly inside the bar.
        EXPECT_TRUE(Form->Panel1->rect().contains(ToolBar[I]->geometry())) << Name;
        // Each unordered pair is checked once: 16 × 15 / 2 = 120 comparisons.
        for (qsizetype J = I + 1; J < ToolBar.size(); ++J)
            EXPECT_FALSE(ToolBar[I]->geometry().intersects(ToolBar[J]->geometry()))
                << Name << " overlaps " << ToolBar[J]->objectName().toStdString();
    }
    const QRect Window = Form->rect();
    const QRect Bar = Form->Panel1->geometry(), Area = Form->ScrollBox1->geometry(),
                Strip = Form->ExactStrip->geometry();
    EXPECT_EQ(Bar.topLeft(), Window.topLeft());
    EXPECT_EQ(Bar.width(), Window.width());
    // QRect's right and bottom are inclusive. The area therefore starts on the first row below the
    // bar and ends on the row just above the strip, leaving neither a gap nor an overlap. At 600 ×
    // 400 that means rows 32 to 369, with the strip at 370.
    EXPECT_EQ(Area, QRect(QPoint(0, Bar.bottom() + 1), QPoint(Window.right(), Strip.top() - 1)));
    EXPECT_EQ(Strip.bottomRight(), Window.bottomRight());
    EXPECT_EQ(Strip.width(), Window.width());
    // The strip holds its two lines of figures and advice.
    EXPECT_GE(Strip.height(), 2 * Form->fontMetrics().height());
    // The picture from the area's corner; the balloon's text on the balloon.
    EXPECT_EQ(Form->Image1->pos(), QPoint(0, 0));
    // Image2 and Label4 are both viewport children, so their geometries share coordinates.
    EXPECT_TRUE(Form->Image2->geometry().contains(Form->Label4->geometry()));
}

TEST_F(TFormTest, WindowStartsAsLaidOut) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tavrel"));
    EXPECT_EQ(Form->size(), QSize(1008, 684));
    EXPECT_EQ(Form->font().pixelSize(), 11);

    // Picture area from the bottom: the bitmap, the marker lines, the balloon, its text.
    const QList<QWidget *> Stack =
        Form->ScrollBox1->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // A raised widget moves to the end of its parent's children, so the order of direct children
    // is the stacking order, bottom first.
    const QList<QWidget *> Expected = {Form->Image1, Form->Shape2, Form->Shape1, Form->Image2,
                                       Form->Label4};
    EXPECT_EQ(Stack, Expected);
    EXPECT_TRUE(Form->Image2->isTransparent());
    EXPECT_TRUE(Form->Image1->picture().isNull());
    EXPECT_EQ(Form->Shape1->penColor(), QColor(Qt::red));
    // grab renders the label alone, so its top-left pixel is the label's own background, whatever
    // lies behind it.
    EXPECT_EQ(Form->Label4->grab().toImage().pixelColor(0, 0), QColor(255, 242, 0));

    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), QString());
    EXPECT_EQ(Form->SpeedButton4->popupMenu(), Form->PopupMenu1);
    QStringList MenuCaptions;
    for (const QAction *Item : Form->PopupMenu1->actions())
        MenuCaptions << (Item->isSeparator() ? QStringLiteral("|") : Item->text());
    // Sixteen sizes from 500 to 2000 in steps of 100: (2000 − 500) / 100 + 1 = 16.
    EXPECT_EQ(MenuCaptions.join(u' '),
              QStringLiteral("500 600 700 800 900 1000 1100 1200 1300 1400 1500 1600 1700 1800 "
                             "1900 2000 | Type a distance... Mark down... Diagonal reference"));
    EXPECT_EQ(Form->TypeReferenceItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_TRUE(Form->SpeedButton4->toolTip().contains("Right-click"));
    EXPECT_EQ(Form->N5001->text(), QStringLiteral("500"));
    EXPECT_EQ(Form->N20001->text(), QStringLiteral("2000"));

    // Interval in milliseconds and starting state for each timer; only Timer2 runs from the start.
    const struct {
        TTimer *Timer;
        int Interval;
        bool Enabled;
    } Timers[] = {{Form->Timer1, 5000, false}, {Form->Timer2, 1000, true},
                  {Form->Timer3, 1000, false}, {Form->Timer4, 1000, false},
                  {Form->Timer5, 300, false},  {Form->Timer6, 300, false}};
    for (const auto &Timer : Timers) {
        EXPECT_EQ(Timer.Timer->interval(), Timer.Interval);
        EXPECT_EQ(Timer.Timer->isEnabled(), Timer.Enabled);
    }

    // The window starts with no marks and no bitmap resolution. The reference, 100, equals
    // SpeedButton1's tag.
    EXPECT_EQ(Form->Calibration.FX1, 0);
    EXPECT_EQ(Form->Calibration.FX2, 0);
    EXPECT_EQ(Form->Calibration.FBitmapDpi, 0);
    EXPECT_EQ(Form->Calibration.FButtonMils, 100);
    // Reports collects the messages the window reports; none may come from building it.
    EXPECT_TRUE(Reports.empty());
}

TEST_F(TFormTest, FocusStartsOnOpenAndTabsThroughButtonsAndBox) {
    // focusWidget names the child that holds focus within this window, even while the window is
    // inactive.
    EXPECT_EQ(Form->focusWidget(), Form->Button1);
    // Every focusable control in focus-chain order, disabled ones included.
    QList<QWidget *> Chain;
    // The focus chain is a ring, so the loop ends when it comes back to Button1. Only the policy
    // is tested, never isEnabled, so disabled buttons stay in the list.
    for (QWidget *Widget = Form->Button1->nextInFocusChain(); Widget != Form->Button1;
         Widget = Widget->nextInFocusChain())
        if (Widget->focusPolicy() & Qt::TabFocus)
            Chain << Widget;
    const QList<QWidget *> Expected = {Form->Button2,  Form->Button4,  Form->Button8,
                                       Form->Button10, Form->Button11, Form->Button12,
                                       Form->Edit1};
    EXPECT_EQ(Chain, Expected);
    // These controls must stay out of the Tab order altogether.
    for (QWidget *NoFocus : std::initializer_list<QWidget *>{
             Form->Panel1, Form->ScrollBox1, Form->SpeedButton1, Form->SpeedButton4})
        EXPECT_EQ(NoFocus->focusPolicy(), Qt::NoFocus);
}

struct TStageRow {
    int Stage;
    bool CalibrationControls;
    bool Print;
};

std::ostream &operator<<(std::ostream &AStream, const TStageRow &ARow) {
    return AStream << "stage " << ARow.Stage;
}

class StageTest : public TFormTest, public ::testing::WithParamInterface<TStageRow> {};

// A checked preset and a status text are set first, so the test can check that SetStage changes
// only enabled states, not checks or text.
TEST_P(StageTest, EnablesCalibrationControlsAndPrint) {
    Form->SpeedButton3->setChecked(true);
    Form->Label1->setText(QStringLiteral("X1 = 5"));
    // The rows include -1 and 3, which fall outside the three stages 0 to 2. The -1 row expects
    // everything disabled, as at stage 0; the 3 row expects the calibration controls enabled.
    Form->SetStage(GetParam().Stage);
    for (QWidget *Control : std::initializer_list<QWidget *>{
             Form->SpeedButton1, Form->SpeedButton2, Form->SpeedButton3, Form->SpeedButton4,
             Form->SpeedButton5, Form->Button4, Form->Button8, Form->Button10, Form->Button11,
             Form->Button12})
        EXPECT_EQ(Control->isEnabled(), GetParam().CalibrationControls) << Control->objectName();
    EXPECT_EQ(Form->Button2->isEnabled(), GetParam().Print);
    EXPECT_TRUE(Form->Button1->isEnabled());
    EXPECT_TRUE(Form->Edit1->isEnabled());
    EXPECT_TRUE(Form->Image1->isEnabled());
    EXPECT_TRUE(Form->SpeedButton3->isChecked());
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("X1 = 5"));
}

// Print follows the resolution in force, which a window without a calibration lacks at every
// stage.
INSTANTIATE_TEST_SUITE_P(Window, StageTest,
                         ::testing::Values(TStageRow{0, false, false}, TStageRow{1, true, false},
                                           TStageRow{2, true, false}, TStageRow{-1, false, false},
                                           TStageRow{3, true, false}));

struct TStartupRow {
    const char *Name;
    const char *SettingsFile; // nullptr: no file
    const char *ShownDpi;
    int PrinterDpi;
};

std::ostream &operator<<(std::ostream &AStream, const TStartupRow &ARow) {
    return AStream << ARow.Name;
}

class StartupTest : public TFormTest, public ::testing::WithParamInterface<TStartupRow> {};

TEST_P(StartupTest, ShowsTheStoredPrinterResolution) {
    // The settings file must be in place before CreateForm, because the new form reads it when it
    // is built.
    if (GetParam().SettingsFile != nullptr)
        WriteFile(ProgramSettingsPath(), GetParam().SettingsFile);
    CreateForm();
    // "-5" is shown and taken as it stands, while "abc" falls back to 600, the same value as
    // having no file.
    EXPECT_EQ(Form->Edit1->text(), QString::fromLatin1(GetParam().ShownDpi));
    EXPECT_EQ(Form->Calibration.FPrinterDpi, GetParam().PrinterDpi);
    EXPECT_TRUE(Reports.empty());
    // Starting writes nothing.
    EXPECT_EQ(QFile::exists(ProgramSettingsPath()), GetParam().SettingsFile != nullptr);
}

// The fourth argument names each instance after its row, for example "NoFile".
INSTANTIATE_TEST_SUITE_P(
    Window, StartupTest,
    ::testing::Values(TStartupRow{"NoFile", nullptr, "600", 600},
                      TStartupRow{"Negative", "[settings]\nPrinterDPI=-5\n", "-5", -5},
                      TStartupRow{"NotANumber", "[settings]\nPrinterDPI=abc\n", "600", 600},
                      TStartupRow{"Stored", "[settings]\nPrinterDPI=1200\n", "1200", 1200}),
    [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// Sets an environment variable for the life of the object.
class TEnvironmentVariable {
public:
    // Records the old value and whether the variable existed at all. qgetenv gives an empty array
    // both for an unset variable and for an empty one, so FWasSet is needed to tell the two apart.
    // AName must outlive the object; the tests pass string literals.
    TEnvironmentVariable(const char *AName, const QString &AValue)
        : FName(AName), FOld(qgetenv(AName)), FWasSet(qEnvironmentVariableIsSet(AName)) {
        qputenv(AName, AValue.toLocal8Bit());
    }
    // Restores the variable exactly: the old value if it existed, otherwise removes it.
    ~TEnvironmentVariable() {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    QByteArray FOld;
    bool FWasSet;
};

// An installed program whose per-user folder cannot be looked into (here a loop of links)
// still starts with the printer resolution it shows.
TEST_F(TFormTest, AnInstalledProgramStartsAt600WhateverItsPerUserFolder) {
    // The link's target is its own relative name, so it points at itself and any lookup through it
    // fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop"), TempPath(QStringLiteral("loop"))));
    // XDG_CONFIG_HOME is the base of the per-user configuration folder, here pointed at the
    // looping link.
    const TEnvironmentVariable ConfigHome("XDG_CONFIG_HOME", TempPath(QStringLiteral("loop")));
    CreateForm(TempPath(QStringLiteral("installed/tavrel")));
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("600"));
    EXPECT_EQ(Form->Calibration.FPrinterDpi, 600);
    EXPECT_TRUE(Reports.empty());
}

// Marks set before any bitmap is opened are saved beside the program, or in the per-user copy
// when the program's folder cannot be written.
TEST_F(TFormTest, MarksBeforeAnyBitmapAreSavedWithTheProgramsSettings) {
    const TEnvironmentVariable ConfigHome("XDG_CONFIG_HOME", TempPath(QStringLiteral("config")));
    // CRLF line ends and lower-case keys. buttonmils is the form's starting reference of 100.
    const QByteArray Saved = "[settings]\r\nx1=100\r\nx2=250\r\nbuttonmils=100\r\n";
    // CreateForm replaces the form on each pass, so each program starts with no marks. Clicking
    // columns 100 and 250 gives x1 = 100 and x2 = 250.
    for (const QString &Program :
         {ExecutablePath(), TempPath(QStringLiteral("installed/tavrel"))}) {
        CreateForm(Program);
        QTest::mouseClick(Form->Image1, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseClick(Form->Image1, Qt::LeftButton, {}, QPoint(250, 10));
        EXPECT_EQ(Form->Calibration.FX2, 250);
    }
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("ini"))), Saved);
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("config/Tavrel/ini"))), Saved);
}

// The installed program run by root, who may write into /usr: the printer resolution typed and
// the marks set before any bitmap go to the per-user folder, nothing beside the program. Should
// that ever fail, the test removes what it wrote into /usr/bin.
TEST_F(TFormTest, TheInstalledProgramRunByRootWritesNothingIntoUsr) {
    // A real system path, used only as root can write there. The skip below makes sure any file
    // found there afterwards was left by this run.
    const QString Program = QStringLiteral("/usr/bin/tavrel");
    const QStringList Beside{QStringLiteral("/usr/bin/Tavrel.ini"), QStringLiteral("/usr/bin/ini")};
    for (const QString &File : Beside)
        if (QFile::exists(File))
            GTEST_SKIP() << File.toStdString() << " is there already";
    const TEnvironmentVariable ConfigHome("XDG_CONFIG_HOME", TempPath(QStringLiteral("config")));
    CreateForm(Program);
    // setText makes no keystroke. The typed '0' turns "70" into "700", and Return ends the typing.
    Form->Edit1->setFocus();
    Form->Edit1->setText(QStringLiteral("70"));
    QTest::keyClick(Form->Edit1, '0');
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    QTest::mouseClick(Form->Image1, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseClick(Form->Image1, Qt::LeftButton, {}, QPoint(250, 10));
    QStringList Written;
    // QFile::remove is true only for a file that existed and was deleted. Written therefore lists
    // exactly what the run left in /usr/bin, and removes it whatever the outcome.
    for (const QString &File : Beside)
        if (QFile::remove(File))
            Written << File;
    EXPECT_TRUE(Written.isEmpty()) << Written.join(' ').toStdString();
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("config/Tavrel/Tavrel.ini"))),
              "[settings]\r\nPrinterDPI=700\r\n");
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("config/Tavrel/ini"))),
              "[settings]\r\nx1=100\r\nx2=250\r\nbuttonmils=100\r\n");
}

TEST_F(TFormTest, ToolBarFollowsTheWidthAndCutsOffItsRightEnd) {
    // 32 + 338 + 30 = 400: bar, picture area and strip stack with no gap.
    Form->resize(600, 400);
    EXPECT_EQ(Form->Panel1->geometry(), QRect(0, 0, 600, 32));
    EXPECT_EQ(Form->ScrollBox1->geometry(), QRect(0, 32, 600, 338));
    EXPECT_EQ(Form->ExactStrip->geometry(), QRect(0, 370, 600, 30));
    // Edit1 keeps its x of 960, past the 600-pixel width: it is clipped, not moved.
    EXPECT_EQ(Form->Edit1->geometry(), QRect(960, 4, 43, 21));
    EXPECT_EQ(Form->Button1->geometry(), QRect(8, 4, 75, 21));
}

TEST_F(TFormTest, ScrollingMovesTheBitmapAndItsMarkers) {
    Form->Image1->setPicture(QImage(3000, 2000, QImage::Format_RGB888));
    Form->Image1->resize(3000, 2000);
    // Lets posted events update the scroll bars before their ranges are read.
    QCoreApplication::processEvents();
    QScrollBar *Horizontal = Form->ScrollBox1->horizontalScrollBar();
    QScrollBar *Vertical = Form->ScrollBox1->verticalScrollBar();
    // The maximum is the content size minus the visible size: a 1000-pixel-wide viewport gives
    // 2000.
    EXPECT_EQ(Horizontal->maximum(), 3000 - Form->ScrollBox1->viewport()->width());
    EXPECT_EQ(Vertical->maximum(), 2000 - Form->ScrollBox1->viewport()->height());
    Horizontal->setValue(120);
    Vertical->setValue(45);
    // Scrolling to (120, 45) moves every viewport child by (-120, -45) from its designed position.
    EXPECT_EQ(Form->Image1->pos(), QPoint(-120, -45));
    // Hidden controls move with it.
    EXPECT_EQ(Form->Shape1->pos(), QPoint(416 - 120, 176 - 45));
    EXPECT_EQ(Form->Image2->pos(), QPoint(18 - 120, 0 - 45));
}

// The window's own picture shows each tool-bar control where the layout puts it.
TEST_F(TFormTest, ScreenshotShowsToolBarControlsInPlace) {
    const QImage Window = Form->grab().toImage();
    ASSERT_EQ(Window.size(), QSize(1008, 684));
    for (QWidget *Control : std::initializer_list<QWidget *>{
             Form->Button1, Form->Button2, Form->SpeedButton1, Form->SpeedButton2,
             Form->SpeedButton3, Form->SpeedButton5, Form->SpeedButton4, Form->Button4,
             Form->Button8, Form->Button10, Form->Button11, Form->Button12, Form->Label2,
             Form->Label3}) {
        // The control's position is in panel coordinates; mapTo converts it to window coordinates.
        // Converting to the same format lets QImage's == compare pixels only.
        const QRect Place(Form->Panel1->mapTo(Form.get(), Control->pos()), Control->size());
        const QImage Alone = Control->grab().toImage().convertToFormat(Window.format());
        EXPECT_EQ(Window.copy(Place), Alone) << CaptionOf(Control);
    }
    // Below the tool bar the empty picture area shows one plain colour.
    const QImage Area = Window.copy(0, 40, 1008, 600);
    const QRgb Background = Area.pixel(0, 0);
    bool Plain = true;
    // Samples every 7th pixel in both directions and stops at the first mismatch: 144 columns × 86
    // rows = 12384 samples.
    for (int Y = 0; Y < Area.height() && Plain; Y += 7)
        for (int X = 0; X < Area.width() && Plain; X += 7)
            Plain = Area.pixel(X, Y) == Background;
    EXPECT_TRUE(Plain);
}

} // namespace
