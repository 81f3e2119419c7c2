// SPDX-License-Identifier: MIT
#include "tests/platform/print_output_check.h"

#include "platform/printing/print_bitmap.h"
#include "platform/printing/print_options_tab.h"
#include "platform/printing/printer_setup_dialog.h"
#include "platform/printing/sheet_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPolygonF>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <unistd.h>

// QStrings in failure messages as text.
void PrintTo(const QString &AText, std::ostream *AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

// Two queues of a private CUPS server where the test runs as root: "TavrelPdf" on A4 and
// "TavrelLetter" on Letter. Elsewhere the application sees no CUPS server at all.
class TCupsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        FServerDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FServerDir->isValid());
        const QString Socket = QDir(FServerDir->path()).filePath("cups.sock");
        if (geteuid() == 0) {
            RunProgram(Script(), {"start", FServerDir->path()});
            FStarted = true;
            RunProgram("lpadmin",
                       {"-h", Socket, "-p", "TavrelLetter", "-E", "-v", "cups-pdf:/tavrel-letter",
                        "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd", "-o",
                        "PageSize=Letter"});
            Queues = true;
        }
        qputenv("CUPS_SERVER", Socket.toLocal8Bit());
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override {
        FApplication.reset();
        if (FStarted)
            RunProgram(Script(), {"stop", FServerDir->path()});
    }

    static inline bool Queues = false;

private:
    static QString Script() { return TAVREL_CUPS_SERVER_SCRIPT; }

    int FArgc = 1;
    char FName[16] = "options_tab";
    char *FArgv[2] = {FName, nullptr};
    bool FStarted = false;
    std::unique_ptr<QTemporaryDir> FServerDir;
    std::unique_ptr<QApplication> FApplication;
};

const auto *const CupsEnvironment = testing::AddGlobalTestEnvironment(new TCupsEnvironment);

// A tab over an in-memory settings file that can be told to refuse writes.
class PrintOptionsTab : public testing::Test {
protected:
    PrintOptionsTab()
        : FStore(
              [this](const QString &AQueue) {
                  ++FLoads;
                  return FStored[AQueue];
              },
              [this](const QString &AQueue, const TPrintOptions &AOptions) {
                  ++FSaves;
                  if (FSaveFails)
                      return false;
                  FStored[AQueue] = AOptions;
                  return true;
              }),
          FTab(std::make_unique<TPrintOptionsTab>(FStore)) {}

    template <typename TWidget> TWidget *Child(const char *AName) {
        auto *Widget = FTab->findChild<TWidget *>(AName);
        EXPECT_NE(Widget, nullptr) << AName;
        return Widget;
    }
    QString Text(const char *AName) { return Child<QLabel>(AName)->text(); }
    QString Field(const char *AName) { return Child<QLineEdit>(AName)->text(); }
    void Type(const char *AName, const QString &AText) {
        QLineEdit *Edit = Child<QLineEdit>(AName);
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, AText);
    }

    std::map<QString, TPrintOptions> FStored;
    bool FSaveFails = false;
    int FLoads = 0, FSaves = 0;
    TPrintOptionsStore FStore;
    std::unique_ptr<TPrintOptionsTab> FTab;
};

TEST_F(PrintOptionsTab, ShowsTheOptionsOfThePrinterAndSwitchesWithIt) {
    FStored["LaserA"] = {true, false, 998500, 1001230};
    FStored["LaserB"] = {false, true, 1003518, 998503};
    FTab->SetPrinter("LaserA");
    EXPECT_EQ(Text("printerName"), "Options for the printer LaserA");
    EXPECT_TRUE(Child<QCheckBox>("mirror")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>("negative")->isChecked());
    EXPECT_EQ(Field("across"), "99.850");
    EXPECT_EQ(Field("along"), "100.123");
    EXPECT_TRUE(Child<QPushButton>("testPage")->isEnabled());

    FTab->SetPrinter("LaserB");
    EXPECT_EQ(FTab->Options(), FStored["LaserB"]);
    EXPECT_FALSE(Child<QCheckBox>("mirror")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>("negative")->isChecked());
    EXPECT_EQ(Field("across"), "100.3518");
    EXPECT_EQ(Field("along"), "99.8503");

    FTab->SetPrinter(QString());
    EXPECT_EQ(Text("printerName"), "Options for Print to File (PDF)");
    EXPECT_EQ(FTab->Options(), TPrintOptions());
    EXPECT_FALSE(Child<QPushButton>("testPage")->isEnabled());
    EXPECT_EQ(FSaves, 0) << "showing options saves nothing";
}

// The artwork's options are saved like the others; the tab says why the artwork cannot print
// and what a width correction does to gaps, and shows the artwork on the sheet.
TEST_F(PrintOptionsTab, ArtworkOptionsAndWhatTheyDo) {
    const QImage Board = MakeArtworkBoard();
    FTab->SetPicture(Board.size(), 600, 1003);
    FTab->SetArtworkSource(&Board, {}, "no pad was marked.");
    FTab->SetPrinter("LaserA");
    EXPECT_FALSE(Child<QSpinBox>("widthDots")->isEnabled());
    Child<QCheckBox>("artwork")->click();
    EXPECT_TRUE(FStored["LaserA"].Artwork);
    EXPECT_EQ(Text("artworkNote"), "Artwork is off for this capture: no pad was marked.");
    EXPECT_TRUE(Child<TSheetPreview>("sheet")->Artwork().isNull());

    Child<QSpinBox>("widthDots")->setValue(2);
    EXPECT_EQ(FStored["LaserA"].WidthDots, 2);
    Child<QComboBox>("drill")->setCurrentIndex(2);
    Child<QComboBox>("drill")->activated(2);
    EXPECT_EQ(FStored["LaserA"].Drill, dmFilled);
    FTab->SetArtworkSource(&Board, {ArtworkCopper}, QString());
    EXPECT_EQ(Text("artworkNote"),
              "Every copper edge grows by 2 dots: a gap narrower than 4 dots closes and the "
              "copper either side prints joined; holes shrink as much.");
    const QImage Sheet = Child<TSheetPreview>("sheet")->Artwork();
    ASSERT_FALSE(Sheet.isNull());
    EXPECT_EQ(Sheet.depth(), 1) << "black and white, as it prints";
    EXPECT_EQ(Sheet.pixelColor(0, 0), QColor(Qt::white)) << "the board";

    Child<QCheckBox>("negative")->click();
    EXPECT_EQ(Child<TSheetPreview>("sheet")->Artwork().pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(FStored["LaserA"],
              (TPrintOptions{false, true, NoCorrection, NoCorrection, true, 2, dmFilled}));
}

TEST_F(PrintOptionsTab, SavesAcceptedInputAndRefusedInputChangesNothing) {
    FTab->SetPrinter("LaserA");
    Child<QCheckBox>("mirror")->click();
    EXPECT_TRUE(FStored["LaserA"].Mirror);
    Type("across", "99.85");
    EXPECT_EQ(FStored["LaserA"].XScale, 998500);
    EXPECT_EQ(Text("acrossReason"), "");
    const int Saves = FSaves;

    struct TCase {
        const char *Field, *Typed, *Reason;
    };
    for (const TCase &Case :
         {TCase{"across", "94.5", "Only 95.000 to 105.000 %"},
          TCase{"across", "abc", "Not a number"}, TCase{"along", "", "Type a percentage"},
          TCase{"along", "94.99999", "At most four decimals"}}) {
        Type(Case.Field, Case.Typed);
        EXPECT_EQ(Text((std::string(Case.Field) + "Reason").c_str()), Case.Reason) << Case.Typed;
        EXPECT_EQ(FTab->Options(), (TPrintOptions{true, false, 998500, NoCorrection}));
    }
    EXPECT_EQ(FSaves, Saves);
    EXPECT_EQ(FStored["LaserA"], (TPrintOptions{true, false, 998500, NoCorrection}));
}

TEST_F(PrintOptionsTab, ComputesTheCorrectionFromAMeasuredTestPage) {
    FStored["LaserA"] = {false, false, 998500, NoCorrection};
    FTab->SetPrinter("LaserA");
    // Refused: one length with a unit it does not know, the other out of the range; nothing
    // changes.
    Type("measuredAcross", "149,2x");
    Type("measuredAlong", "190");
    Child<QPushButton>("useMeasurement")->click();
    EXPECT_EQ(Text("measuredAcrossReason"),
              "\"x\" is not a unit here: use mm, cm, \u00b5m, mil or in");
    EXPECT_EQ(Text("measuredAlongReason"), "Gives 105.263 %: outside 95.000 to 105.000 %");
    EXPECT_EQ(FSaves, 0);
    EXPECT_EQ(FTab->Options(), FStored["LaserA"]);

    Type("measuredAcross", "149.25");
    Type("measuredAlong", "200.4 mm");
    Child<QPushButton>("useMeasurement")->click();
    // 998500 x 150 / 149.25 = 1003517.6; 1000000 x 200 / 200.4 = 998003.99
    EXPECT_EQ(FStored["LaserA"], (TPrintOptions{false, false, 1003518, 998004}));
    EXPECT_EQ(Field("across"), "100.3518");
    EXPECT_EQ(Field("along"), "99.8004");
    // Used once, the lengths go: a second click cannot apply them twice.
    EXPECT_EQ(Field("measuredAcross"), "");
    EXPECT_EQ(Field("measuredAlong"), "");
}

TEST_F(PrintOptionsTab, AChoiceThatCannotBeSavedHoldsAndIsSaidOnce) {
    FTab->SetPrinter("LaserA");
    EXPECT_TRUE(Child<QLabel>("notSaved")->isHidden());
    FSaveFails = true;
    Child<QCheckBox>("negative")->click();
    Type("along", "101");
    EXPECT_FALSE(Child<QLabel>("notSaved")->isHidden());
    EXPECT_EQ(FStored["LaserA"], TPrintOptions());
    // Away and back: the tab keeps the choice instead of reading the file again.
    FTab->SetPrinter("LaserB");
    FTab->SetPrinter("LaserA");
    EXPECT_EQ(FTab->Options(), (TPrintOptions{false, true, NoCorrection, 1010000}));
    EXPECT_TRUE(Child<QCheckBox>("negative")->isChecked());
    // Saved after all: the note goes.
    FSaveFails = false;
    Type("along", "101.5");
    EXPECT_EQ(FStored["LaserA"], (TPrintOptions{false, true, NoCorrection, 1015000}));
    EXPECT_TRUE(Child<QLabel>("notSaved")->isHidden());
}

// A refusal wraps under its field instead of squeezing it, and the note that a choice could not be
// saved runs under the whole tab: every text stays whole, and the tab stays low enough for the
// print dialog (Qt's part about 200 pixels high) to keep its buttons on a 1080-pixel screen at
// 200 %, 540 pixels.
TEST_F(PrintOptionsTab, ARefusalAndTheUnsavedNoteStayReadable) {
    FTab->SetPicture(QSize(1200, 900), 600, 300);
    FTab->SetPrinter("LaserA");
    FTab->show();
    FSaveFails = true;
    Child<QCheckBox>("negative")->click();
    Type("measuredAlong", "190");
    Type("measuredAcross", "150");
    Child<QPushButton>("useMeasurement")->click();
    Type("along", "94.5");
    FTab->resize(FTab->sizeHint());
    QApplication::processEvents();
    for (const char *Name : {"measuredAlong", "along"}) {
        const QLineEdit *Edit = Child<QLineEdit>(Name);
        EXPECT_GE(Edit->width(), Edit->fontMetrics().horizontalAdvance("100.0000 mm")) << Name;
    }
    for (const char *Name : {"measuredAlongReason", "alongReason", "notSaved"}) {
        const QLabel *Label = Child<QLabel>(Name);
        EXPECT_TRUE(Label->isVisible()) << Name;
        EXPECT_GE(Label->height(), Label->heightForWidth(Label->width())) << Name;
    }
    EXPECT_EQ(Text("measuredAlongReason"), "Gives 105.263 %: outside 95.000 to 105.000 %");
    EXPECT_LE(FTab->sizeHint().height(), 320);
}

TEST_F(PrintOptionsTab, TellsWhetherThePictureFits) {
    // US Letter with quarter-inch margins: 8 x 10.5 inches printable, 4800 x 6300 at 600 dpi.
    const QPageLayout Letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                             QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    FTab->SetPrinter("LaserA");
    FTab->SetPageLayout(Letter);
    FTab->SetPicture(QSize(1200, 900), 600, 300);
    EXPECT_EQ(Text("verdict"), "Fits on Letter, portrait");
    EXPECT_EQ(Text("printedSize"), "Printed size: 101.60 x 76.20 mm (4.000 x 3.000 in)");
    // The exact resolution, as the page uses it: 300 mils over 289 px is 963.33 px/in, where the
    // whole 963 dpi would give 76.24 mm.
    FTab->SetPicture(QSize(2890, 289), 600,
                     TBitmapResolution(963, 289'000, 300 * PicometresPerMil));
    EXPECT_EQ(Text("printedSize"), "Printed size: 76.20 x 7.62 mm (3.000 x 0.300 in)");

    // 500 + 4400 pixels reach 100 pixels, 4.2 mm, beyond the printable area.
    FTab->SetPicture(QSize(4400, 900), 600, 600);
    EXPECT_EQ(Text("verdict"), "Does not fit on Letter, portrait: 4.2 mm cut off at the right");
    EXPECT_EQ(Text("correctionApplied"), "");
    // 99 % across the paper: 4356 pixels, 56 beyond. The printed size stays the board's own;
    // the correction is said apart.
    Type("across", "99");
    EXPECT_EQ(Text("verdict"), "Does not fit on Letter, portrait: 2.4 mm cut off at the right");
    EXPECT_EQ(Text("printedSize"), "Printed size: 186.27 x 38.10 mm (7.333 x 1.500 in)");
    EXPECT_EQ(Text("correctionApplied"),
              "Drawn 99.000 % across and 100.000 % along the paper, the correction of this "
              "printer");
    QPageLayout Landscape = Letter;
    Landscape.setOrientation(QPageLayout::Landscape);
    FTab->SetPageLayout(Landscape);
    EXPECT_EQ(Text("verdict"), "Fits on Letter, landscape");

    // Where the print would be refused, the tab says so in the same words.
    FTab->SetPageLayout(Letter);
    FTab->SetPicture(QSize(1200, 900), 60, 300);
    EXPECT_EQ(Text("verdict"),
              "At 60 printer dpi the picture starts 8.3 in from the corner, off the Letter page");
    FTab->SetPicture(QSize(1200, 900), 25061, 300);
    EXPECT_EQ(Text("verdict"), "At 25061 printer dpi the page cannot be placed at true scale; "
                               "the finest is 25060 dpi");
    FTab->SetPicture(QSize(4400, 900), 600, 0);
    EXPECT_EQ(Text("verdict"), "Floating point division by zero");
    EXPECT_EQ(Text("printedSize"), "");
}

TEST_F(PrintOptionsTab, TheTestPageButtonAsksForThePrinterAndItsOptions) {
    FStored["LaserA"] = {true, false, 998500, NoCorrection};
    FTab->SetPrinter("LaserA");
    QSignalSpy Spy(FTab.get(), &TPrintOptionsTab::TestPageRequested);
    Child<QPushButton>("testPage")->click();
    ASSERT_EQ(Spy.count(), 1);
    EXPECT_EQ(Spy[0][0].toString(), "LaserA");
    EXPECT_EQ(Spy[0][1].value<TPrintOptions>(), FStored["LaserA"]);
}

// Qt's public API does not say which printer is chosen in its dialog before OK; the tab follows
// the dialog's printer list by its object name. This fails when a Qt update renames or removes it.
TEST_F(PrintOptionsTab, FollowsThePrinterChosenInQtsPrintDialog) {
    QPrinter Printer(QPrinter::HighResolution);
    if (TCupsEnvironment::Queues)
        Printer.setPrinterName("TavrelPdf");
    else
        Printer.setOutputFormat(QPrinter::PdfFormat);
    FStored["TavrelPdf"] = {true, false, 998500, NoCorrection};
    FStored["TavrelLetter"] = {false, true, NoCorrection, 1001000};
    QPrintDialog Dialog(&Printer);
    Dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    TPrintOptionsTab *Tab = FTab.release(); // the dialog owns its tabs
    Dialog.setOptionTabs({Tab});
    Tab->SetPicture(QSize(1200, 900), 600, 300);
    ASSERT_TRUE(Tab->FollowDialog(Dialog)) << "Qt's print dialog has no printer list \"printers\"";
    Dialog.show();
    QApplication::processEvents();
    auto *Printers = Dialog.findChild<QComboBox *>("printers");
    ASSERT_NE(Printers, nullptr);
    EXPECT_EQ(Printers->itemText(Printers->count() - 1), "Print to File (PDF)");
    EXPECT_TRUE(Tab->findChild<QLabel *>("followNote")->isHidden());
    if (!TCupsEnvironment::Queues) {
        EXPECT_EQ(Tab->Queue(), "");
        GTEST_SKIP() << "switching printers needs the private CUPS server, which needs root";
    }

    const auto Verdict = [Tab] { return Tab->findChild<QLabel *>("verdict")->text(); };
    EXPECT_EQ(Tab->Queue(), "TavrelPdf");
    EXPECT_EQ(Tab->Options(), FStored["TavrelPdf"]);
    EXPECT_EQ(Verdict(), "Fits on A4, portrait");

    Printers->setCurrentIndex(Printers->findText("TavrelLetter"));
    EXPECT_EQ(Tab->Queue(), "TavrelLetter");
    EXPECT_EQ(Tab->Options(), FStored["TavrelLetter"]);
    EXPECT_EQ(Tab->findChild<QLineEdit *>("along")->text(), "100.100");
    // At OK Qt's dialog gives the queue its own default paper: the tab shows that one, not the
    // sheet chosen so far.
    EXPECT_EQ(Verdict(), "Fits on Letter, portrait");
    EXPECT_EQ(Printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // 10 inches and the offset: within A4's height, beyond Letter's printable height.
    Tab->SetPicture(QSize(1200, 3000), 600, 300);
    EXPECT_TRUE(Verdict().startsWith("Does not fit on Letter, portrait: "))
        << Verdict().toStdString();
    EXPECT_TRUE(Verdict().endsWith(" mm cut off at the bottom")) << Verdict().toStdString();
    Printers->setCurrentIndex(Printers->findText("TavrelPdf"));
    EXPECT_EQ(Verdict(), "Fits on A4, portrait");

    Printers->setCurrentIndex(Printers->count() - 1);
    EXPECT_EQ(Tab->Queue(), "");
    EXPECT_FALSE(Tab->findChild<QPushButton *>("testPage")->isEnabled());
}

// The first opening in a run: Qt's printer holds A4 whatever the queue's own paper is; the tab
// shows the paper the job will have, the queue's default.
TEST_F(PrintOptionsTab, OpensOnTheDefaultPaperOfTheQueue) {
    if (!TCupsEnvironment::Queues)
        GTEST_SKIP() << "a queue on Letter needs the private CUPS server, which needs root";
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setPrinterName("TavrelLetter");
    ASSERT_EQ(Printer.pageLayout().pageSize().id(), QPageSize::A4);
    QPrintDialog Dialog(&Printer);
    TPrintOptionsTab *Tab = FTab.release(); // the dialog owns its tabs
    Dialog.setOptionTabs({Tab});
    Tab->SetPicture(QSize(1200, 900), 600, 300);
    Tab->FollowDialog(Dialog);
    EXPECT_EQ(Tab->Queue(), "TavrelLetter");
    EXPECT_EQ(Tab->findChild<QLabel *>("verdict")->text(), "Fits on Letter, portrait");
    EXPECT_EQ(Printer.pageLayout().pageSize().id(), QPageSize::Letter);
}

TEST_F(PrintOptionsTab, WithoutThePrinterListEditsThePrinterTheDialogOpenedWith) {
    QPrinter Printer(QPrinter::HighResolution);
    if (TCupsEnvironment::Queues)
        Printer.setPrinterName("TavrelPdf");
    else
        Printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog Dialog(&Printer);
    Dialog.findChild<QComboBox *>("printers")->setObjectName("renamed");
    EXPECT_FALSE(FTab->FollowDialog(Dialog));
    EXPECT_EQ(FTab->Queue(), TCupsEnvironment::Queues ? "TavrelPdf" : "");
    EXPECT_FALSE(Child<QLabel>("followNote")->isHidden());
    EXPECT_EQ(Text("followNote"),
              "This print dialog does not tell Tavrel which printer you choose in it: these are "
              "the options of the printer it opened with. Another printer chosen there prints "
              "with its own saved options.");
}

} // namespace

namespace {

// Edges land on the printer's grid only at its own resolution: the tab says when the queue's
// driver prints at another one than Printer DPI (the test queues' PPD says 300 dpi).
TEST_F(PrintOptionsTab, SaysWhenTheQueuePrintsAtAnotherResolution) {
    if (!TCupsEnvironment::Queues)
        GTEST_SKIP() << "the queues need the private CUPS server, which needs root";
    const QImage Board = MakeArtworkBoard();
    FStored["TavrelPdf"].Artwork = true;
    FTab->SetArtworkSource(&Board, {ArtworkCopper}, QString());
    FTab->SetPicture(Board.size(), 600, 1003);
    FTab->SetPrinter("TavrelPdf");
    EXPECT_EQ(Text("artworkNote"),
              "This printer prints at 300 dpi (its driver's default), Printer DPI is 600: the "
              "artwork's dots are not the printer's own. Type 300 into Printer DPI for edges on "
              "its grid.");
    FTab->SetPicture(Board.size(), 300, 1003);
    EXPECT_EQ(Text("artworkNote"), "");
}

} // namespace

namespace {

// A capture turned on the glass is turned back in print: the box the tab shows, and the fit it
// tells, are all the turned picture reaches on the page the PDF holds.
TEST_F(PrintOptionsTab, ATurnedPictureShowsAllThePrintReaches) {
    QTemporaryDir WorkDir;
    ASSERT_TRUE(WorkDir.isValid());
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(WorkDir.filePath("turned.pdf"));
    const QImage Picture = MakeTestPicture(1200, 300, TPictureKind::Rgb24);
    TBitmapResolution Resolution(300);
    Resolution.TurnDegrees = 2;
    FTab->SetPrinter("LaserA");
    FTab->SetPageLayout(Device.pageLayout());
    FTab->SetPicture(Picture.size(), 600, Resolution);
    EXPECT_EQ(Text("printedSize"),
              "Printed size: 101.60 x 25.40 mm (4.000 x 1.000 in); turned back 2.00° so that its "
              "rows print level, its corners take 102.45 x 28.96 mm (4.033 x 1.140 in)");
    const QRectF Shown = FTab->findChild<TSheetPreview *>("sheet")->PictureMm();

    Dialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(Dialog, Picture, 600, Resolution);
    const std::vector<QTransform> Drawn = DrawnImageTransforms(WorkDir.filePath("turned.pdf"));
    ASSERT_EQ(Drawn.size(), 1u);
    // The image's corners on the paper, in millimetres from its top left corner.
    const double PaperHeight = Device.pageLayout().fullRect(QPageLayout::Point).height();
    QPolygonF Corners;
    for (const QPointF &Corner : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}) {
        const QPointF OnPage = Drawn[0].map(Corner);
        Corners << QPointF(OnPage.x() * 25.4 / 72, (PaperHeight - OnPage.y()) * 25.4 / 72);
    }
    const QRectF Printed = Corners.boundingRect();
    // Each side of the box shown within a printer dot of the farthest corner printed (the page's
    // printable corner lies on whole device pixels of the PDF, the box on the exact margins).
    const double Dot = 25.4 / 600;
    EXPECT_NEAR(Shown.left(), Printed.left(), Dot);
    EXPECT_NEAR(Shown.top(), Printed.top(), Dot);
    EXPECT_NEAR(Shown.right(), Printed.right(), Dot);
    EXPECT_NEAR(Shown.bottom(), Printed.bottom(), Dot);
}

} // namespace
