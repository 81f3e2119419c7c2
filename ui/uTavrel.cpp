// SPDX-License-Identifier: MIT
#include "ui/uTavrel.h"

#include "core/print_options.h"
#include "core/settings_files.h"
#include "platform/controls/application.h"
#include "platform/printing/print_bitmap.h"

#include <QFontDatabase>
#include <QKeySequence>
#include <QResizeEvent>
#include <QShortcut>

namespace {

// The height of Panel1. The scroll box starts below it, and resizeEvent keeps it fixed.
constexpr int ToolBarHeight = 32;

// Tahoma at 11 pixels; Debian's fonts-wine ships one outside fontconfig's folders.
QFont WindowFont() {
    // Static, so the font lookup and any registration of the font file happen once per process,
    // and later windows reuse the chosen family.
    static const QString Family = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        // If the file cannot be loaded, the list of families comes back empty, and the window
        // falls back to the system's general font.
        const int Id =
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
        const QStringList Families = QFontDatabase::applicationFontFamilies(Id);
        return Families.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                  : Families.constFirst();
    }();
    QFont Font(Family);
    // A pixel size rather than a point size, so text keeps the layout's 11 pixels whatever the
    // screen's resolution.
    Font.setPixelSize(11);
    // Whole-pixel glyph advances, as the layout was made with.
    Font.setHintingPreference(QFont::PreferFullHinting);
    return Font;
}

// A slot that runs AHandler inside the application's error guard, ignoring the signal's
// arguments.
template <typename THandler> auto Guarded(THandler AHandler) {
    // The handler is copied into the slot, and the variadic parameter swallows whatever arguments
    // the signal carries, such as clicked's bool.
    return [AHandler](auto &&...) { TApplication::Guard(AHandler); };
}

// Returns its argument with its own type, so creating, placing and assigning a control fit in one
// expression.
template <typename TControl>
TControl *Place(TControl *AControl, int ALeft, int ATop, int AWidth, int AHeight) {
    AControl->setGeometry(ALeft, ATop, AWidth, AHeight);
    return AControl;
}

TButton *NewButton(QWidget *AParent, int ALeft, int AWidth, const QString &ACaption) {
    // Buttons sit 4 pixels down in the 32-pixel toolbar.
    auto *Button = Place(new TButton(AParent), ALeft, 4, AWidth, 21);
    Button->setText(ACaption);
    return Button;
}

TSpeedButton *NewSpeedButton(QWidget *AParent, int ALeft, int AWidth, const QString &ACaption,
                             int ATag) {
    auto *Button = Place(new TSpeedButton(AParent), ALeft, 4, AWidth, 22);
    Button->setCaption(ACaption);
    // The tag carries the distance in mils. "other" gets 500, the first distance on its popup
    // menu.
    Button->setTag(ATag);
    Button->setGroupIndex(1);
    Button->setAllowAllUp(true);
    return Button;
}

TLabel *NewLabel(QWidget *AParent, int ALeft, int ATop, const QString &ACaption) {
    auto *Label = new TLabel(AParent);
    Label->move(ALeft, ATop);
    Label->setText(ACaption);
    return Label;
}

TShape *NewMarkerLine(QWidget *AParent, int ALeft, int ATop) {
    auto *Shape = Place(new TShape(AParent), ALeft, ATop, 1, 65);
    Shape->setPenColor(Qt::red);
    Shape->hide();
    return Shape;
}

// The interval is in milliseconds.
TTimer *NewTimer(QObject *AParent, int AInterval) {
    auto *Timer = new TTimer(AParent);
    Timer->setInterval(AInterval);
    return Timer;
}

} // namespace

// The settings file is named in the initialiser list, before the body, because FormCreate at the
// end of the body reads the printer resolution from it. FormCreate runs inside Guard so that its
// errors are reported.
TForm2::TForm2(const QString &AExecutablePath, QWidget *AParent)
    : QWidget(AParent),
      FProgramSettingsFile(ProgramSettingsFileName(AExecutablePath.toStdString())) {
    setWindowTitle(QStringLiteral("Tavrel"));
    TApplication::setMainWindow(this);
    setFont(WindowFont());
    resize(1008, 684);
    CreateControls();
    ConnectEvents();
    TApplication::Guard([this] { FormCreate(); });
}

// Two lines: the figures, and below them the advice on how exact they are, so that the whole of
// it shows at the window's designed width.
int TForm2::StripHeight() const {
    // Each line is at least 13 pixels, plus 4 for padding. For example, a font height of 14 gives
    // 32.
    return 2 * std::max(13, fontMetrics().height()) + 4;
}

void TForm2::CreateControls() {
    // Sizes follow the designed 1008 x 684 window; resizeEvent stretches them later.
    Panel1 = Place(new TPanel(this), 0, 0, 1008, ToolBarHeight);
    Panel1->setFocusPolicy(Qt::NoFocus);
    // Sixteen blanks give the label its width before it has any text.
    Label1 = NewLabel(Panel1, 559, 9, QString(16, u' '));
    SpeedButton1 = NewSpeedButton(Panel1, 222, 30, QStringLiteral("100"), 100);
    SpeedButton2 = NewSpeedButton(Panel1, 252, 30, QStringLiteral("200"), 200);
    SpeedButton3 = NewSpeedButton(Panel1, 282, 30, QStringLiteral("300"), 300);
    SpeedButton4 = NewSpeedButton(Panel1, 342, 36, QStringLiteral("other"), 500);
    SpeedButton5 = NewSpeedButton(Panel1, 312, 30, QStringLiteral("400"), 400);
    Label2 = NewLabel(Panel1, 169, 9, QStringLiteral("Mark mils:"));
    Label3 = NewLabel(Panel1, 898, 7, QStringLiteral("Printer DPI:"));
    Button1 = NewButton(Panel1, 8, 75, QStringLiteral("Open BMP"));
    Button2 = NewButton(Panel1, 89, 57, QStringLiteral("Print"));
    Button2->setEnabled(false);
    Button4 = NewButton(Panel1, 408, 17, QStringLiteral("<"));
    Button8 = NewButton(Panel1, 431, 17, QStringLiteral(">"));
    Button10 = NewButton(Panel1, 454, 17, QStringLiteral("<"));
    Button11 = NewButton(Panel1, 477, 17, QStringLiteral(">"));
    Button12 = NewButton(Panel1, 512, 41, QStringLiteral("Reset"));
    Edit1 = Place(new TEdit(Panel1), 960, 4, 43, 21);
    Edit1->setText(QStringLiteral("600"));
    // The tab chain runs through the toolbar's buttons and the DPI field; the speed buttons are
    // left out of it.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button4);
    setTabOrder(Button4, Button8);
    setTabOrder(Button8, Button10);
    setTabOrder(Button10, Button11);
    setTabOrder(Button11, Button12);
    setTabOrder(Button12, Edit1);

    // The strip fills the bottom of the designed height, and the scroll box takes 684 - 32 -
    // strip. For example, a strip of 30 leaves 622 pixels.
    ExactStrip = Place(new TLabel(this), 0, 684 - StripHeight(), 1008, StripHeight());
    ExactStrip->setAutoSize(false);
    ScrollBox1 = Place(new TScrollBox(this), 0, ToolBarHeight, 1008, 652 - StripHeight());
    QWidget *PictureArea = ScrollBox1->viewport();
    // Children created later stack above earlier ones, so the markers, the balloon and Label4 lie
    // over Image1, and Label4 over the balloon.
    Image1 = Place(new TImage(PictureArea), 0, 0, 287, 249);
    Shape2 = NewMarkerLine(PictureArea, 424, 184);
    Shape1 = NewMarkerLine(PictureArea, 416, 176);
    Image2 = Place(new TImage(PictureArea), 18, 0, 228, 73);
    // Label4's yellow matches the balloon's body, so its text seems printed on the balloon at (40,
    // 32).
    Image2->setPicture(BalloonPicture());
    Image2->setTransparent(true);
    Image2->hide();
    Label4 = Place(new TLabel(PictureArea), 40, 32, 193, 34);
    Label4->setAutoSize(false);
    Label4->setAlignment(Qt::AlignHCenter);
    Label4->setColor(QColor(255, 242, 0));
    Label4->setText(QStringLiteral("Label4"));
    Label4->hide();
    // Each control answers to its field's name, for tests and accessibility tools.
#define TAVREL_NAME_AS_FIELD(Control) Control->setObjectName(QStringLiteral(#Control))
    TAVREL_NAME_AS_FIELD(Panel1);
    TAVREL_NAME_AS_FIELD(Label1);
    TAVREL_NAME_AS_FIELD(Label2);
    TAVREL_NAME_AS_FIELD(Label3);
    TAVREL_NAME_AS_FIELD(Label4);
    TAVREL_NAME_AS_FIELD(SpeedButton1);
    TAVREL_NAME_AS_FIELD(SpeedButton2);
    TAVREL_NAME_AS_FIELD(SpeedButton3);
    TAVREL_NAME_AS_FIELD(SpeedButton4);
    TAVREL_NAME_AS_FIELD(SpeedButton5);
    TAVREL_NAME_AS_FIELD(Button1);
    TAVREL_NAME_AS_FIELD(Button2);
    TAVREL_NAME_AS_FIELD(Button4);
    TAVREL_NAME_AS_FIELD(Button8);
    TAVREL_NAME_AS_FIELD(Button10);
    TAVREL_NAME_AS_FIELD(Button11);
    TAVREL_NAME_AS_FIELD(Button12);
    TAVREL_NAME_AS_FIELD(Edit1);
    TAVREL_NAME_AS_FIELD(ScrollBox1);
    TAVREL_NAME_AS_FIELD(ExactStrip);
    TAVREL_NAME_AS_FIELD(Image1);
    TAVREL_NAME_AS_FIELD(Image2);
    TAVREL_NAME_AS_FIELD(Shape1);
    TAVREL_NAME_AS_FIELD(Shape2);
#undef TAVREL_NAME_AS_FIELD

    OpenPictureDialog1 = new TOpenPictureDialog(this);
    PopupMenu1 = new TPopupMenu(this);
    // These pointers to the fields let the loop fill them. Array order fixes the values, so N5001
    // gets 500 and N20001 gets 2000, in steps of 100.
    TMenuItem **const MenuItems[] = {&N5001,  &N6001,  &N7001,  &N8001,  &N9001,  &N10001,
                                     &N11001, &N12001, &N13001, &N14001, &N15001, &N16001,
                                     &N17001, &N18001, &N19001, &N20001};
    int Mils = 500;
    for (TMenuItem **Item : MenuItems) {
        *Item = PopupMenu1->addAction(QString::number(Mils));
        Mils += 100;
    }
    SpeedButton4->setPopupMenu(PopupMenu1);
    PopupMenu1->addSeparator();
    // Added to the window as well, so that its shortcut works while the menu is closed. SetStage
    // enables it together with the diagonal item.
    TypeReferenceItem = PopupMenu1->addAction(QStringLiteral("Type a distance..."));
    TypeReferenceItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    TypeReferenceItem->setEnabled(false);
    addAction(TypeReferenceItem);
    MarkDownItem = PopupMenu1->addAction(QStringLiteral("Mark down..."));
    MarkDownItem->setObjectName(QStringLiteral("MarkDownItem"));
    MarkDownItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    MarkDownItem->setEnabled(false);
    addAction(MarkDownItem);
    DiagonalItem = PopupMenu1->addAction(QStringLiteral("Diagonal reference"));
    DiagonalItem->setObjectName(QStringLiteral("DiagonalItem"));
    DiagonalItem->setCheckable(true);
    DiagonalItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    DiagonalItem->setEnabled(false);
    addAction(DiagonalItem);
    SpeedButton4->setToolTip(
        QStringLiteral("Right-click for 500 to 2000 mils, or to type any distance (Ctrl+R); "
                       "after calibrating, Ctrl+D marks the same reference down a column; "
                       "Ctrl+Shift+R: the reference runs diagonally on the board"));
    // This item is only on the window, not on the popup menu, so Ctrl+K alone reaches it.
    CopperItem = new QAction(QStringLiteral("Copper colours..."), this);
    CopperItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    addAction(CopperItem);
    CopperDialog = new TCopperDialog(this);
    ReferenceDialog = new TReferenceDialog(this);
    Loupe = new TLoupe(ScrollBox1);
    Loupe->hide();
    CheckLabel = new TLabel(ScrollBox1);
    CheckLabel->setColor(QColor(255, 255, 225));
    CheckLabel->hide();

    Timer1 = NewTimer(this, 5000);
    Timer2 = NewTimer(this, 1000);
    // Of the six timers, only this one is switched on here.
    Timer2->setEnabled(true);
    Timer3 = NewTimer(this, 1000);
    Timer4 = NewTimer(this, 1000);
    Timer5 = NewTimer(this, 300);
    Timer6 = NewTimer(this, 300);
    PrinterSetupDialog1 = new TPrinterSetupDialog(this);
    // Each printer's options, in the program settings file beside the printer resolution.
    PrinterSetupDialog1->SetPrintOptionsStore(
        [this](const QString &AQueue) {
            return ReadPrintOptions(FProgramSettingsFile, AQueue.toStdString());
        },
        [this](const QString &AQueue, const TPrintOptions &AOptions) {
            // A failed write returns false instead of throwing; any other exception passes on to
            // the caller.
            try {
                WritePrintOptions(FProgramSettingsFile, AQueue.toStdString(), AOptions);
                return true;
            } catch (const EWriteError &) {
                return false;
            }
        });
    PrinterSetupDialog1->SetTestPage(PrintTestPage);
    SetCopper({}, QStringLiteral("no capture is open."));

    Button1->setFocus();
}

void TForm2::ConnectEvents() {
    // Each handler runs through Guarded, so an exception goes to the application's guard instead
    // of escaping into Qt's event loop.
    connect(Button1, &TButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &TButton::clicked, this, Guarded([this] { Button2Click(); }));
    // The five speed buttons share one handler, which gets the button pressed and so its tag.
    for (TSpeedButton *Button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        connect(Button, &TSpeedButton::clicked, this,
                Guarded([this, Button] { Button3Click(Button); }));
    connect(Button4, &TButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button8, &TButton::clicked, this, Guarded([this] { Button8Click(); }));
    connect(Button10, &TButton::clicked, this, Guarded([this] { Button10Click(); }));
    connect(Button11, &TButton::clicked, this, Guarded([this] { Button11Click(); }));
    connect(Button12, &TButton::clicked, this, Guarded([this] { Button12Click(); }));
    // The sixteen distance items share one handler, which tells them apart by the item passed.
    for (TMenuItem *Item : {N5001, N6001, N7001, N8001, N9001, N10001, N11001, N12001, N13001,
                            N14001, N15001, N16001, N17001, N18001, N19001, N20001})
        connect(Item, &TMenuItem::triggered, this, Guarded([this, Item] { N5001Click(Item); }));
    connect(TypeReferenceItem, &TMenuItem::triggered, this,
            Guarded([this] { TypeReferenceClick(); }));
    connect(CopperItem, &QAction::triggered, this, Guarded([this] { CopperClick(); }));
    connect(MarkDownItem, &TMenuItem::triggered, this, Guarded([this] { MarkDownClick(); }));
    connect(DiagonalItem, &TMenuItem::triggered, this, Guarded([this] { DiagonalClick(); }));
    // Guarded drops signal arguments, so handlers that need the button, modifiers and position
    // call Guard directly.
    connect(Image1, &TImage::mouseDown, this,
            [this](Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY) {
                TApplication::Guard([&] { Image1MouseDown(AButton, AShift, AX, AY); });
            });
    connect(Edit1, &TEdit::keyUp, this, Guarded([this] { Edit1KeyUp(); }));
    // A save at every key would wait for the settings lock at every key.
    FPrinterDpiPause = new QTimer(this);
    // Single-shot, so each start only delays the one save.
    FPrinterDpiPause->setSingleShot(true);
    FPrinterDpiPause->setInterval(PrinterDpiPauseMs);
    connect(FPrinterDpiPause, &QTimer::timeout, this, Guarded([this] { SavePrinterDpi(); }));
    // Finishing the edit (Enter, or leaving the field) saves at once instead of waiting for the
    // pause.
    connect(Edit1, &QLineEdit::editingFinished, this, Guarded([this] { SavePrinterDpi(); }));
    connect(Image1, &TImage::mouseMoved, this,
            [this](Qt::KeyboardModifiers AShift, int AX, int AY) {
                TApplication::Guard([&] { Image1MouseMove(AShift, AX, AY); });
            });
    connect(Image1, &TImage::mouseLeft, this, Guarded([this] { Image1MouseLeave(); }));
    // Escape anywhere in the window dismisses the check.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            Guarded([this] { DismissCheck(); }));

    // The toolbar panel and all of its buttons share one hover handler.
    connect(Panel1, &TPanel::mouseMoved, this, Guarded([this] { Button1MouseMove(); }));
    for (TButton *Button : {Button1, Button2, Button4, Button8, Button10, Button11, Button12})
        connect(Button, &TButton::mouseMoved, this, Guarded([this] { Button1MouseMove(); }));
    for (TSpeedButton *Button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        connect(Button, &TSpeedButton::mouseMoved, this, Guarded([this] { Button1MouseMove(); }));
    connect(Image2, &TImage::mouseMoved, this, Guarded([this] { Image2MouseMove(); }));

    connect(Timer1, &TTimer::timer, this, Guarded([this] { Timer1Timer(); }));
    connect(Timer2, &TTimer::timer, this, Guarded([this] { Timer2Timer(); }));
    connect(Timer3, &TTimer::timer, this, Guarded([this] { Timer3Timer(); }));
    connect(Timer4, &TTimer::timer, this, Guarded([this] { Timer4Timer(); }));
    connect(Timer5, &TTimer::timer, this, Guarded([this] { Timer5Timer(); }));
    connect(Timer6, &TTimer::timer, this, Guarded([this] { Timer6Timer(); }));
}

void TForm2::FormCreate() {
    // The calibration is reset and the stage controls disabled before the saved printer resolution
    // is read. FSavedPrinterDpi records the value just read from the settings file.
    Calibration = TCalibration();
    SetStage(0);
    Calibration.FPrinterDpi = ReadPrinterDpi(FProgramSettingsFile);
    FSavedPrinterDpi = Calibration.FPrinterDpi;
    Edit1->setText(QString::number(Calibration.FPrinterDpi));
}

TForm2::~TForm2() {
    // Saves an unsaved resolution edit. Guard keeps any exception from leaving the destructor.
    TApplication::Guard([this] { SavePrinterDpi(); });
}

void TForm2::SetStage(std::int32_t AStage) {
    // Stage 0 or below disables the ten toolbar controls and the two menu items; any positive
    // stage enables them all.
    for (QWidget *Control : std::initializer_list<QWidget *>{
             SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, Button4, Button8,
             Button10, Button11, Button12})
        Control->setEnabled(AStage > 0);
    TypeReferenceItem->setEnabled(AStage > 0);
    DiagonalItem->setEnabled(AStage > 0);
}

void TForm2::resizeEvent(QResizeEvent *AEvent) {
    Panel1->setGeometry(0, 0, width(), ToolBarHeight);
    // std::max stops the height going negative when the window is shorter than the toolbar and the
    // strip together.
    ScrollBox1->setGeometry(0, ToolBarHeight, width(),
                            std::max(0, height() - ToolBarHeight - StripHeight()));
    ExactStrip->setGeometry(0, height() - StripHeight(), width(), StripHeight());
    // The base class still gets the event after the children are laid out.
    QWidget::resizeEvent(AEvent);
}
