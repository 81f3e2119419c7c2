// SPDX-License-Identifier: MIT
// The whole job through the window: open, calibrate, fine-tune, print, and the cases that
// protect the user's calibration files and the printed scale.

#include "tests/ui/form_fixture.h"

#include "core/printing.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/print_options_tab.h"
#include "tests/platform/job_dialog.h"
#include "tests/platform/png_test_pictures.h"
#include "tests/platform/print_output_check.h"
#include "ui/command_line.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class HandlersTest : public TFormTest {
protected:
    // A copy of a sample capture in the temporary folder; returns its path.
    QString CopySample(const QString &ASample, const QString &AName = QStringLiteral("board.bmp")) {
        const QString Target = TempPath(AName);
        EXPECT_TRUE(QFile::copy(QStringLiteral(TAVREL_SAMPLES_DIR "/") + ASample, Target));
        return Target;
    }

    // Row 500 of the samples lies below every place the hint balloon can stand.
    void ClickPicture(int AColumn, int ARow = 500, Qt::MouseButton AButton = Qt::LeftButton) {
        QTest::mouseClick(Form->Image1, AButton, {}, QPoint(AColumn, ARow));
    }

    // The stage shows only in what is enabled.
    int Stage() const {
        if (Form->Button2->isEnabled())
            return 2;
        return Form->SpeedButton1->isEnabled() ? 1 : 0;
    }

    const TCalibration &Calibration() const { return Form->Calibration; }

    // 100 and 400 at 300 mils: 1000 px/in in force, whatever picture is shown.
    void Calibrate() {
        Form->Calibration.ChooseReference(300);
        Form->Calibration.MarkColumn(100);
        Form->Calibration.MarkColumn(400);
        Form->UpdateCalibration();
    }
};

TEST_F(HandlersTest, RoadFromOpeningToATrueScalePrint) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    const QString CalibrationFile = TempPath(QStringLiteral("board.ini"));

    EXPECT_EQ(Form->windowTitle(), "Tavrel");
    Open(Bitmap);
    EXPECT_EQ(Form->Image1->size(), QSize(1000, 600));
    EXPECT_EQ(Form->windowTitle(), "board.bmp - Tavrel");
    EXPECT_TRUE(Form->Timer3->isEnabled()) << "no reference stored: the hint asks for one";
    EXPECT_EQ(Stage(), 0);
    Form->Timer3Timer();
    EXPECT_EQ(Stage(), 1);

    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_EQ(Form->Label1->text(), "Mark X1");
    EXPECT_TRUE(Form->Timer4->isEnabled());

    ClickPicture(100);
    EXPECT_EQ(Form->Label1->text(), "X1 = 100 , mark x2");
    EXPECT_TRUE(Form->Shape1->isVisible());
    EXPECT_EQ(Form->Shape1->pos(), QPoint(100, 500 - 32));
    EXPECT_TRUE(Form->Timer5->isEnabled());
    EXPECT_FALSE(QFile::exists(CalibrationFile));

    ClickPicture(400, 510);
    EXPECT_EQ(Calibration().FBitmapDpi, 1000);
    EXPECT_EQ(Form->Label1->text(), "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000");
    EXPECT_TRUE(Form->Shape2->isVisible());
    EXPECT_EQ(Form->Shape2->pos(), QPoint(400, 510 - 32));
    // The two pads the marks found give the copper for artwork.
    EXPECT_EQ(FileContent(CalibrationFile),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\ncopper=#d08a2e\r\n");
    EXPECT_EQ(Stage(), 2);
    EXPECT_TRUE(Form->Timer6->isEnabled());

    QTest::mouseClick(Form->Button11, Qt::LeftButton);
    EXPECT_EQ(Calibration().FX2, 401);
    EXPECT_EQ(Calibration().FBitmapDpi, 1003);
    EXPECT_EQ(Form->Shape2->x(), 401);
    EXPECT_EQ(FileContent(CalibrationFile),
              "[settings]\r\nx1=100\r\nx2=401\r\nbuttonmils=300\r\ncopper=#d08a2e\r\n");
    QTest::mouseClick(Form->Button10, Qt::LeftButton);
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);

    // Print into a PDF file through the real print facility.
    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    const QPrinter &Device = ChoosePdfFile(Pdf);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();

    EXPECT_EQ(CalcPrintRect(1000, 600, 600, 1000).Right, 500 + 600) << "one inch at 600 dpi";
    ExpectTrueScalePrint(Pdf, Form->Image1->picture(), 600, 1000, Device.pageLayout(),
                         TempPath({}));
    // The PDF is titled after the capture, as a CUPS job is named.
    const QString Info = RunProgram("pdfinfo", {Pdf});
    EXPECT_TRUE(Info.contains(
        QRegularExpression("^Title: +board\\.bmp$", QRegularExpression::MultilineOption)))
        << Info.toStdString();
}

// The focus is on "Open BMP" at start: Enter opens, as on the desktop the layout was made for.
TEST_F(HandlersTest, EnterOnTheFocusedButtonClicksIt) {
    ASSERT_EQ(QApplication::focusWidget(), Form->Button1);
    AnswerOpenDialog(CopySample(QStringLiteral("board-1000dpi.bmp")));
    QTest::keyClick(Form->Button1, Qt::Key_Return);
    EXPECT_EQ(Form->Image1->size(), QSize(1000, 600));
}

TEST_F(HandlersTest, PrintedPadsLieOneHundredMilsApartInThePdf) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);

    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    const QPrinter &Device = ChoosePdfFile(Pdf);
    Form->Button2Click();

    // Rendered at 720 dpi one PDF unit (1/72 inch) is 10 pixels: pad centres 100 mils apart are
    // 7.2 units, 72 pixels. Render the picture's corner of the page (it starts 500 printer
    // pixels at 600 dpi from the printable corner) and find the pad holes along the row of the
    // first pad centres, 100 mils below the picture's top.
    const QRect Printable = Device.pageLayout().paintRectPixels(720);
    const QPoint PictureCorner = Printable.topLeft() + QPoint(600, 600);
    const QString Prefix = TempPath(QStringLiteral("page"));
    RunProgram(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("720"), QStringLiteral("-x"),
                QString::number(PictureCorner.x()), QStringLiteral("-y"),
                QString::number(PictureCorner.y()), QStringLiteral("-W"), QStringLiteral("760"),
                QStringLiteral("-H"), QStringLiteral("100"), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), Pdf, Prefix});
    const QImage Page(Prefix + QStringLiteral(".png"));
    ASSERT_EQ(Page.size(), QSize(760, 100));
    std::vector<double> HoleCentres;
    for (int X = 0, Start = -1; X < Page.width(); ++X) {
        const bool Dark = qGray(Page.pixel(X, 72)) < 12; // the holes, not the laminate
        if (Dark && Start < 0)
            Start = X;
        if (!Dark && Start >= 0) {
            HoleCentres.push_back((Start + X - 1) / 2.0);
            Start = -1;
        }
    }
    ASSERT_EQ(HoleCentres.size(), 9u);
    EXPECT_NEAR(HoleCentres.front(), 72.0, 1.0) << "the first pad centre lies 100 mils in";
    for (std::size_t I = 1; I < HoleCentres.size(); ++I)
        EXPECT_NEAR(HoleCentres[I] - HoleCentres[I - 1], 72.0, 1.0) << "between holes " << I;
    EXPECT_NEAR(HoleCentres.back() - HoleCentres.front(), 72.0 * (HoleCentres.size() - 1), 1.0);
}

// What a print that cannot be made says in the window; nothing is written.
TEST_F(HandlersTest, APrintThatCannotBeMadeIsReported) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    const QString Folder = TempPath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QDir().mkdir(Folder));
    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    struct TCase {
        const char *Dpi;
        QString Target;
        QString Text;
    };
    const TCase Cases[] = {
        {"600", Folder, "Unable to write to " + Folder + ": Is a directory."},
        {"60", Pdf,
         "At 60 printer dpi the picture starts 8.3 in from the corner, off the A4 page."},
        {"25061", Pdf,
         "At 25061 printer dpi the page cannot be placed at true scale; the finest is 25060 dpi."},
    };
    for (const TCase &Case : Cases) {
        Form->Edit1->clear();
        QTest::keyClicks(Form->Edit1, QString::fromLatin1(Case.Dpi));
        ChoosePdfFile(Case.Target);
        Reports.clear();
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        ASSERT_EQ(Reports.size(), 1u) << Case.Dpi;
        EXPECT_EQ(Reports[0].Text, Case.Text);
        EXPECT_FALSE(QFile::exists(Pdf));
    }
}

// Paint events of the status line and ticks of a timer, counted while the job runs.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *AEvent) override {
        if (AEvent->type() == QEvent::Paint && TJobRunner::Running())
            ++Paints;
        return false;
    }
};

TEST_F(HandlersTest, TheWindowRepaintsWhileALargePrintRuns) {
    Form->Image1->setPicture(MakeTestPicture(4000, 3000, TPictureKind::Rgb24));
    Calibrate();
    Form->Calibration.FPrinterDpi = 600;
    Form->SetStage(2);
    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    ChoosePdfFile(Pdf);

    TPaintCounter Counter;
    Form->Label1->installEventFilter(&Counter);
    int Ticks = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (TJobRunner::Running()) {
            ++Ticks;
            Form->Label1->update();
        }
    });
    Ticker.start(0);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    Ticker.stop();
    Form->Label1->removeEventFilter(&Counter);

    EXPECT_TRUE(Reports.empty());
    EXPECT_GT(Ticks, 0);
    EXPECT_GT(Counter.Paints, 0);
    EXPECT_TRUE(QFile::exists(Pdf));
}

// Each destination's options come from the program settings file: a correction stored for the
// PDF file shapes the print of the window.
TEST_F(HandlersTest, PrintsWithTheOptionsStoredForTheDestination) {
    WriteFile(ProgramSettingsPath(),
              "[settings]\r\nPrinterDPI=600\r\n[pdf file]\r\nmirror=1\r\nxscale=990000\r\n"
              "yscale=1010000\r\n[printer other]\r\nnegative=1\r\n");
    CreateForm();
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(CopySample(QStringLiteral("board-1000dpi.bmp")));
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);
    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    const QPrinter &Device = ChoosePdfFile(Pdf);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
    // 600 x 360 device pixels, 99 % across and 101 % along.
    ExpectPictureBoundingBox(
        Pdf, 600,
        ExpectedOnPaper(500, 500, 500 + 594, 500 + 364, Device.pageLayout().paintRectPixels(600)),
        TempPath({}));
}

// In the window's print dialog the Tavrel tab saves each change at once into the program
// settings file; where it cannot, the tab says so, no error box interrupts, and the choice holds
// for the rest of the run.
TEST_F(HandlersTest, TheTavrelTabSavesIntoTheProgramSettingsFile) {
    Calibrate();
    QPrinter &Device = Form->PrinterSetupDialog1->Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(TempPath(QStringLiteral("board.pdf")));
    const auto InTab = [this](const std::function<void(TPrintOptionsTab &)> &AUse) {
        QTimer::singleShot(0, [&] {
            auto *Shown = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(Shown, nullptr);
            auto *Tab = Shown->findChild<TPrintOptionsTab *>();
            ASSERT_NE(Tab, nullptr);
            EXPECT_EQ(Tab->Queue(), QString()) << "the PDF file";
            AUse(*Tab);
            Shown->reject();
        });
        Form->Button2Click();
    };
    const auto Click = [](TPrintOptionsTab &ATab, const char *ABox) {
        ATab.findChild<QCheckBox *>(ABox)->click();
        return !ATab.findChild<QLabel *>("notSaved")->isHidden();
    };
    InTab([&](TPrintOptionsTab &ATab) { EXPECT_FALSE(Click(ATab, "negative")); });
    EXPECT_EQ(FileContent(ProgramSettingsPath()),
              "[pdf file]\r\nmirror=0\r\nnegative=1\r\nxscale=1000000\r\nyscale=1000000\r\n"
              "artwork=0\r\nwidthdots=0\r\ndrill=captured\r\n");
    ASSERT_TRUE(QFile::remove(ProgramSettingsPath()));
    ASSERT_TRUE(QDir().mkdir(ProgramSettingsPath()));
    InTab([&](TPrintOptionsTab &ATab) { EXPECT_TRUE(Click(ATab, "mirror")); });
    EXPECT_TRUE(Reports.empty());
    InTab([&](TPrintOptionsTab &ATab) {
        EXPECT_EQ(ATab.Options(), (TPrintOptions{true, false, NoCorrection, NoCorrection}));
    });
}

TEST_F(HandlersTest, ReopeningRestoresTheCalibration) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    Open(Bitmap);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100, 450);
    ClickPicture(400, 460);
    QTest::mouseClick(Form->Button8, Qt::LeftButton); // first mark to 101

    CreateForm();
    Form->Shape1->move(7, 8);
    Open(Bitmap);
    EXPECT_EQ(Calibration().FX1, 101);
    EXPECT_EQ(Calibration().FX2, 400);
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_EQ(Calibration().FBitmapDpi, 997);
    EXPECT_EQ(Form->Label1->text(), "X1 = 101 , X2 = 400 , 300 mils = 299 points ,  dpi = 997");
    // The stored marks show where they are.
    EXPECT_EQ(Form->Shape1->x(), 101);
    EXPECT_EQ(Form->Shape2->x(), 400);
    EXPECT_TRUE(Form->Shape1->isVisible());
    EXPECT_TRUE(Form->Shape2->isVisible());
    EXPECT_EQ(Stage(), 2);
    EXPECT_FALSE(Form->Timer3->isEnabled());
}

// A calibration fitted along a row of pads prints again after reopening, at the same figure.
TEST_F(HandlersTest, AReopenedRowFitIsInForce) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    Open(Bitmap);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(101, 201);
    ClickPicture(399, 199);
    ASSERT_TRUE(Calibration().FAcrossFit) << "the pads between the marks make a row";
    ASSERT_TRUE(Form->Button2->isEnabled());
    const QString Strip = Form->ExactStrip->text();

    CreateForm();
    Open(Bitmap);
    EXPECT_TRUE(Calibration().FAcrossFit);
    EXPECT_TRUE(Form->Button2->isEnabled());
    EXPECT_EQ(Form->ExactStrip->text(), Strip);
}

TEST_F(HandlersTest, CancelReReadsTheLastBitmapsFile) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=0\r\nx2=0\r\nbuttonmils=200\r\n");
    Open(Bitmap);
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(Calibration().FButtonMils, 100);

    CancelOpenDialog();
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Bitmap);
    EXPECT_EQ(Calibration().FButtonMils, 200) << "the unsaved reference is read back";
    EXPECT_EQ(Form->Image1->size(), QSize(1000, 600));
}

// Nothing of the previous bitmap's scale stays in force: not for the status line, not for Print.
TEST_F(HandlersTest, ASecondBitmapWithoutAFileShowsNoScale) {
    const QString First = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(First);
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);

    Open(CopySample(QStringLiteral("board-500dpi-rle8.bmp"), QStringLiteral("other.bmp")));
    EXPECT_EQ(Form->Image1->size(), QSize(500, 300));
    EXPECT_EQ(Calibration().FX1, 0);
    EXPECT_EQ(Calibration().FX2, 0);
    EXPECT_EQ(Calibration().FButtonMils, 0);
    EXPECT_EQ(Calibration().FBitmapDpi, 0);
    EXPECT_EQ(Form->Label1->text(), "");
    EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("other.ini"))));
    EXPECT_EQ(Stage(), 1) << "Print off at once";
    EXPECT_FALSE(Form->Shape1->isVisible()) << "no marker of the first capture";
    EXPECT_FALSE(Form->Shape2->isVisible());
    EXPECT_TRUE(Form->Timer3->isEnabled());
    Form->Timer3Timer();
    EXPECT_EQ(Stage(), 1);
}

// The program writes x1=0 when the first mark is nudged to column 0: a real column.
TEST_F(HandlersTest, AFirstMarkInColumnZeroGivesTheBitmapItsOwnScale) {
    WriteFile(TempPath(QStringLiteral("a.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(CopySample(QStringLiteral("board-1000dpi.bmp"), QStringLiteral("a.bmp")));
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);

    const QByteArray Stored = "[settings]\r\nx1=0\r\nx2=250\r\nbuttonmils=500\r\n";
    WriteFile(TempPath(QStringLiteral("b.ini")), Stored);
    Open(CopySample(QStringLiteral("board-500dpi-rle8.bmp"), QStringLiteral("b.bmp")));
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Calibration().FBitmapDpi, 500);
    EXPECT_EQ(Form->Label1->text(), "X1 = 0 , X2 = 250 , 500 mils = 250 points ,  dpi = 500");
    EXPECT_EQ(Form->Shape1->x(), 0);
    EXPECT_EQ(Form->Shape2->x(), 250);
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("b.ini"))), Stored);
    EXPECT_EQ(Stage(), 2);
}

TEST_F(HandlersTest, ADamagedFileChangesNothingButTheFileName) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    const QString Damaged = TempPath(QStringLiteral("damaged.bmp"));
    WriteFile(Damaged, QByteArray("XM") + QByteArray(100, '\0'));
    WriteFile(TempPath(QStringLiteral("damaged.ini")),
              "[settings]\r\nx1=5\r\nx2=9\r\nbuttonmils=700\r\n");

    Open(Damaged);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text, "Bitmap image is not valid.");
    EXPECT_EQ(Reports[0].Caption, "Tavrel");
    EXPECT_EQ(Form->windowTitle(), "board.bmp - Tavrel") << "the capture shown keeps the title";
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Damaged);
    EXPECT_EQ(Form->Image1->size(), QSize(1000, 600));
    EXPECT_EQ(Form->Image1->picture().size(), QSize(1000, 600));
    EXPECT_EQ(Calibration().FX1, 100);
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_EQ(Stage(), 2);
    EXPECT_FALSE(Form->Timer3->isEnabled());
}

// Marks without a reference above 0 give no scale, whatever they are: the hint asks for one.
// A file that fails to open never becomes the calibration target: Reset, a nudge and a cancel
// still work on the bitmap shown.
TEST_F(HandlersTest, AFailedOpenLeavesTheShownBitmapTheCalibrationTarget) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    const QString BoardIni = TempPath(QStringLiteral("board.ini"));
    WriteFile(BoardIni, "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    // A name ending in "ini" is its own calibration file.
    const QString Project = TempPath(QStringLiteral("project.ini"));
    const QByteArray ProjectText = "[project]\r\nname=board\r\n";
    WriteFile(Project, ProjectText);
    const QString Photo = TempPath(QStringLiteral("photo.png"));
    WriteFile(Photo, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(100, '\0'));

    Open(Project);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text, "Bitmap image is not valid.");
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Project) << "the dialog starts there next";
    Open(Photo);
    ASSERT_EQ(Reports.size(), 2u);
    QTest::mouseClick(Form->Button8, Qt::LeftButton); // first mark to 101
    EXPECT_EQ(FileContent(BoardIni), "[settings]\r\nx1=101\r\nx2=400\r\nbuttonmils=300\r\n");
    EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("photo.ini"))));
    EXPECT_EQ(FileContent(Project), ProjectText);

    CancelOpenDialog();
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_EQ(Calibration().FX1, 101) << "read back from board.ini";

    Open(Project);
    QTest::mouseClick(Form->Button12, Qt::LeftButton);
    EXPECT_EQ(FileContent(Project), ProjectText);
    EXPECT_FALSE(QFile::exists(BoardIni));
    EXPECT_EQ(Reports.size(), 3u);
}

TEST_F(HandlersTest, StoredMarksWithoutAReferenceShowNoScale) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    for (const QByteArray &Stored :
         {QByteArray("[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=0\r\n"),
          QByteArray("[settings]\r\nx1=100\r\nx2=100\r\n"),
          QByteArray("[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=-300\r\n")}) {
        SCOPED_TRACE(Stored.toStdString());
        WriteFile(TempPath(QStringLiteral("board.ini")), Stored);
        Open(Bitmap);
        EXPECT_TRUE(Reports.empty());
        EXPECT_EQ(FileContent(TempPath(QStringLiteral("board.ini"))), Stored);
        EXPECT_EQ(Calibration().FX1, 100);
        EXPECT_EQ(Calibration().FBitmapDpi, 0);
        EXPECT_EQ(Form->Label1->text(), "");
        EXPECT_FALSE(Form->Shape1->isVisible()) << "a mark without a reference measures nothing";
        EXPECT_EQ(Stage(), 0);
        EXPECT_TRUE(Form->Timer3->isEnabled());
    }
}

// Why, and what to do; the window then shows the calibration in force for this run.
TEST_F(HandlersTest, AnUnwritableCalibrationFileIsReportedWithItsReason) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    ASSERT_TRUE(QDir(TempPath({})).mkdir(QStringLiteral("board.ini"))); // a folder in its place
    Open(Bitmap);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100);
    ClickPicture(400);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text, "Unable to write to " + TempPath(QStringLiteral("board.ini")) +
                                   ": Not a regular file.\rThe calibration is in force until the "
                                   "window closes, but it is not saved: to keep it, copy the "
                                   "capture to a folder you can write and open it from there.");
    EXPECT_EQ(Form->Label1->text(), "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000");
    EXPECT_EQ(Form->Shape2->x(), 400);
    EXPECT_TRUE(Form->Shape2->isVisible());
    EXPECT_TRUE(Form->Timer6->isEnabled());
    EXPECT_EQ(Stage(), 2);
}

TEST_F(HandlersTest, ResetDeletesTheFileAndKeepsTheStage) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    const QString CalibrationFile = TempPath(QStringLiteral("board.ini"));
    WriteFile(CalibrationFile, "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    QTest::mouseClick(Form->Button12, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(CalibrationFile));
    EXPECT_EQ(Form->Label1->text(), "");
    EXPECT_EQ(Calibration().FBitmapDpi, 0);
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_EQ(Stage(), 1) << "no scale to print with; the calibration controls stay";
    QTest::mouseClick(Form->Button12, Qt::LeftButton); // no file: nothing to say
    EXPECT_TRUE(Reports.empty());
}

TEST_F(HandlersTest, EveryMouseButtonMarksAndAThirdClickOnlyHidesTheBalloon) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    Open(Bitmap);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100, 500, Qt::RightButton);
    ClickPicture(400, 500, Qt::MiddleButton);
    ASSERT_EQ(Calibration().FBitmapDpi, 1000);
    const QByteArray Stored = FileContent(TempPath(QStringLiteral("board.ini")));

    Form->Timer6Timer();
    ASSERT_TRUE(Form->Image2->isVisible());
    ClickPicture(700);
    EXPECT_FALSE(Form->Image2->isVisible());
    EXPECT_EQ(Calibration().FX1, 100);
    EXPECT_EQ(Calibration().FX2, 400);
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("board.ini"))), Stored);
}

// A value picked in the menu is the reference at once, as a click on the button would make it.
TEST_F(HandlersTest, APopupChoiceIsTheReferenceAtOnce) {
    Open(CopySample(QStringLiteral("board-1000dpi.bmp")));
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton4, Qt::LeftButton);
    ASSERT_TRUE(Form->SpeedButton4->isChecked());
    ASSERT_EQ(Calibration().FButtonMils, 500);
    ClickPicture(100);

    Form->PopupMenu1->popup(Form->SpeedButton4->mapToGlobal(QPoint(5, 5)));
    Form->PopupMenu1->close();
    Form->N12001->trigger();
    EXPECT_EQ(Form->SpeedButton4->text(), "1&200");
    EXPECT_EQ(Form->SpeedButton4->tag(), 1200);
    EXPECT_TRUE(Form->SpeedButton4->isChecked());
    EXPECT_EQ(Calibration().FButtonMils, 1200);
    EXPECT_EQ(Calibration().FX1, 0);
    EXPECT_EQ(Form->Label1->text(), "Mark X1");
    EXPECT_FALSE(Form->Shape1->isVisible());
    EXPECT_TRUE(Form->Timer4->isEnabled());

    // Picked while another button is down: that one goes up.
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    Form->N15001->trigger();
    EXPECT_FALSE(Form->SpeedButton1->isChecked());
    EXPECT_TRUE(Form->SpeedButton4->isChecked());
    EXPECT_EQ(Calibration().FButtonMils, 1500);
    ClickPicture(100);
    ClickPicture(400);
    EXPECT_EQ(Form->Label1->text(), "X1 = 100 , X2 = 400 , 1500 mils = 300 points ,  dpi = 200");
}

// The resolution is in force at every key, and saved once the user has finished typing it
// (Enter, or a pause): a save at every key would wait for the settings lock at every key.
TEST_F(HandlersTest, ThePrinterResolutionIsSavedWhenTypingEnds) {
    const QString Settings = ProgramSettingsPath();
    Form->Edit1->setFocus();
    Form->Edit1->clear();
    for (const char *Typed : {"1", "12", "120", "1200"}) {
        QTest::keyClick(Form->Edit1, Typed[std::strlen(Typed) - 1]);
        EXPECT_EQ(Calibration().FPrinterDpi, std::atoi(Typed));
    }
    EXPECT_EQ(FileContent(Settings), "<missing>") << "saved while typing";
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    EXPECT_EQ(FileContent(Settings), "[settings]\r\nPrinterDPI=1200\r\n");

    QTest::keyClick(Form->Edit1, Qt::Key_Backspace);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return FileContent(Settings) == "[settings]\r\nPrinterDPI=120\r\n"; },
                        10 * TForm2::PrinterDpiPauseMs))
        << "not saved after a pause";

    Form->Edit1->setText(QStringLiteral("700"));
    QTest::keyRelease(Form->Edit1, Qt::Key_Shift); // any key release takes the text
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    QTest::keyClick(Form->Edit1, ' ');
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    EXPECT_EQ(Form->Edit1->text(), "700 ");
    EXPECT_EQ(Calibration().FPrinterDpi, 600);
    EXPECT_EQ(FileContent(Settings), "[settings]\r\nPrinterDPI=700\r\n");
    EXPECT_TRUE(Reports.empty());
}

// A failed save is shown, the same failure once until a save succeeds: a lock that another
// program never lets go would fail every save alike. The typed resolution stays in force.
TEST_F(HandlersTest, AFailedSaveOfTheResolutionIsShownOnce) {
    ASSERT_TRUE(QDir(TempPath({})).mkdir(QStringLiteral("Tavrel.ini"))); // cannot be written
    Form->Edit1->setFocus();
    Form->Edit1->setText(QStringLiteral("120"));
    QTest::keyClick(Form->Edit1, '0');
    EXPECT_EQ(Calibration().FPrinterDpi, 1200) << "the print must keep the scale the box shows";
    EXPECT_TRUE(Reports.empty());
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text,
              "Unable to write to " + ProgramSettingsPath() + ": Not a regular file.");
    QTest::keyClick(Form->Edit1, Qt::Key_Backspace);
    QTest::keyClick(Form->Edit1, Qt::Key_Return);
    EXPECT_EQ(Reports.size(), 1u) << "the same failure shown again";
    EXPECT_EQ(Calibration().FPrinterDpi, 120);
}

// PNG captures, opened through the window and printed: each keeps its kind in memory and
// prints pixel for pixel at true scale.
class PngCaptureTest : public HandlersTest, public ::testing::WithParamInterface<TPngCase> {};

TEST_P(PngCaptureTest, OpensWithItsCalibrationAndPrintsAtTrueScale) {
    const TPngCase &Case = GetParam();
    const QString Capture = TempPath(QStringLiteral("board.png"));
    WriteFile(Capture, QByteArray::fromStdString(PngFile(Case, 203, 77)));
    // 150 columns for 500 mils: 300 dpi, printed at 600 dpi twice the size.
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=10\r\nx2=160\r\nbuttonmils=500\r\n");
    Open(Capture);
    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
    const QImage &Picture = Form->Image1->picture();
    EXPECT_EQ(Form->Image1->size(), QSize(203, 77));
    EXPECT_EQ(Picture.format(), Case.Kept);
    EXPECT_EQ(Picture.convertToFormat(QImage::Format_ARGB32), PngPicture(Case, 203, 77));
    EXPECT_EQ(Calibration().FBitmapDpi, 300);
    EXPECT_EQ(Stage(), 2);

    const QString Pdf = TempPath(QStringLiteral("board.pdf"));
    const QPrinter &Device = ChoosePdfFile(Pdf);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
    ExpectTrueScalePrint(Pdf, Picture, 600, 300, Device.pageLayout(), TempPath({}));
    if (Picture.depth() == 1) { // a black-and-white picture stays 1-bit grey on the page
        const QString List =
            RunProgram(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf});
        const QStringList Columns = List.split('\n').value(2).simplified().split(' ');
        EXPECT_EQ(Columns.value(5), "gray") << List.toStdString();
        EXPECT_EQ(Columns.value(7), "1") << List.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PngCases, PngCaptureTest, ::testing::ValuesIn(PngCases()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(HandlersTest, ADamagedPngChangesNothingButTheFileName) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    Open(Bitmap);
    const std::string Good = PngFile(PngCases()[7], 64, 48);
    const QString Cut = TempPath(QStringLiteral("cut.png"));
    WriteFile(Cut, QByteArray::fromStdString(Good.substr(0, Good.size() / 2)));
    WriteFile(TempPath(QStringLiteral("cut.ini")),
              "[settings]\r\nx1=5\r\nx2=9\r\nbuttonmils=700\r\n");

    Open(Cut);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text, "PNG image is not valid: the file ends early.");
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Cut);
    EXPECT_EQ(Form->Image1->picture().size(), QSize(1000, 600));
    EXPECT_EQ(Calibration().FX1, 100);
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_EQ(Stage(), 2);
}

// A capture large enough that reading it lasts a while (a few hundred milliseconds), for the
// open's progress dialog: one dark grey, as RGB, which inflates fast from a small file. Cut, it
// ends in the middle of its pixel data.
QString WriteLargePng(const QString &APath, bool ACut) {
    png::TPicture Picture;
    Picture.Width = 6000;
    Picture.Height = 4000;
    Picture.ColourType = png::ctRgb;
    Picture.Row = [](std::uint32_t, std::uint16_t *ASamples) {
        std::fill_n(ASamples, 6000 * 3, std::uint16_t{64});
    };
    const std::string File = png::EncodeFile(Picture);
    QFile Out(APath);
    EXPECT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(File.data(), static_cast<qint64>(ACut ? File.size() / 2 : File.size()));
    return APath;
}

// What an open that does not happen must leave as it was.
struct TWindowState {
    QImage Picture;
    QRect PictureArea, Marker1, Marker2;
    bool Marker1Shown, Marker2Shown;
    QString Status, ExactStatus;
    std::int32_t X1, X2, BitmapDpi, ButtonMils;
    bool PrintEnabled, ReferencesEnabled;
    bool operator==(const TWindowState &) const = default;
};

void PrintTo(const TWindowState &AState, std::ostream *AStream) {
    *AStream << AState.Picture.width() << " x " << AState.Picture.height() << ", \""
             << AState.Status.toStdString() << "\", x1 " << AState.X1 << ", x2 " << AState.X2
             << ", " << AState.BitmapDpi << " dpi, " << AState.ButtonMils << " mils, markers "
             << AState.Marker1Shown << AState.Marker2Shown;
}

TWindowState WindowState(const TForm2 &AForm) {
    return {
        AForm.Image1->picture(),    AForm.Image1->geometry(),       AForm.Shape1->geometry(),
        AForm.Shape2->geometry(),   AForm.Shape1->isVisible(),      AForm.Shape2->isVisible(),
        AForm.Label1->text(),       AForm.ExactStrip->text(),       AForm.Calibration.FX1,
        AForm.Calibration.FX2,      AForm.Calibration.FBitmapDpi,   AForm.Calibration.FButtonMils,
        AForm.Button2->isEnabled(), AForm.SpeedButton1->isEnabled()};
}

// An open cancelled halfway, or failing halfway, leaves the window as it was: the picture, its
// calibration, the status line, the markers, the stage and the calibration target. The window
// repaints meanwhile. A cancel says nothing; a failure says what failed.
TEST_F(HandlersTest, AnOpenCancelledOrFailingHalfwayLeavesTheWindowAsItWas) {
    const QString BoardIni = TempPath(QStringLiteral("board.ini"));
    WriteFile(BoardIni, "[settings]\r\nx1=10\r\nx2=20\r\nbuttonmils=100\r\n");
    Open(CopySample(QStringLiteral("board-1000dpi.bmp")));
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100);
    ClickPicture(400);
    ASSERT_EQ(Stage(), 2);
    ASSERT_TRUE(Form->Shape2->isVisible());
    const QString Large = TempPath(QStringLiteral("large.png"));
    const QString LargeIni = TempPath(QStringLiteral("large.ini"));
    const QByteArray LargeStored = "[settings]\r\nx1=5\r\nx2=9\r\nbuttonmils=700\r\n";
    WriteFile(LargeIni, LargeStored);

    const struct {
        const char *Name;
        bool Cut, Cancel;
        std::vector<QString> Reports;
    } Cases[] = {
        {"cancelled", false, true, {}},
        {"cut short",
         true,
         false,
         {QStringLiteral("PNG image is not valid: the file ends early.")}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteLargePng(Large, Case.Cut);
        const TWindowState Before = WindowState(*Form);
        const QByteArray Stored = FileContent(BoardIni);
        Reports.clear();

        TPaintCounter Counter;
        Form->Label1->installEventFilter(&Counter);
        QString Step;
        int CancelledAt = -1;
        QTimer Ticker;
        QObject::connect(&Ticker, &QTimer::timeout, [&] {
            QDialog *Dialog = JobDialog();
            if (!Dialog)
                return;
            Form->Label1->update();
            if (Step.isEmpty())
                Step = JobStep(*Dialog);
            const int Done = Dialog->findChild<QProgressBar *>()->value();
            // A tenth of the way in.
            if (Case.Cancel && CancelledAt < 0 && Done >= 100) {
                CancelledAt = Done;
                JobCancelButton(*Dialog).click();
            }
        });
        Ticker.start(2);
        Open(Large);
        Ticker.stop();
        Form->Label1->removeEventFilter(&Counter);

        EXPECT_EQ(Step, QStringLiteral("Opening large.png"));
        EXPECT_GT(Counter.Paints, 0);
        if (Case.Cancel) {
            EXPECT_GE(CancelledAt, 100);
            EXPECT_LT(CancelledAt, 1000) << "cancelled before the end";
        }
        std::vector<QString> Texts;
        for (const TErrorReport &Report : Reports)
            Texts.push_back(Report.Text);
        EXPECT_EQ(Texts, Case.Reports);
        EXPECT_EQ(WindowState(*Form), Before);
        EXPECT_EQ(FileContent(BoardIni), Stored);
        EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Large) << "the dialog starts there next";
        EXPECT_EQ(JobDialog(), nullptr);
    }
    // The bitmap shown is still the calibration target.
    QTest::mouseClick(Form->Button8, Qt::LeftButton);
    EXPECT_TRUE(FileContent(BoardIni).contains("x1=101")) << FileContent(BoardIni).toStdString();
    EXPECT_EQ(FileContent(LargeIni).toStdString(), LargeStored.toStdString());
    EXPECT_EQ(Reports.size(), 1u) << "the nudge reports nothing";
}

// The hints wait while a picture opens: one falling due meanwhile neither shows nor switches
// the stage, and comes once the open has ended, as it would have without the wait.
TEST_F(HandlersTest, APendingHintWaitsForTheEndOfTheOpen) {
    const QString Large = WriteLargePng(TempPath(QStringLiteral("large.png")), false);
    WriteFile(TempPath(QStringLiteral("large.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    // Pending hints that fall due a millisecond into the open.
    for (TTimer *Timer : {Form->Timer3, Form->Timer4}) {
        Timer->setInterval(1);
        Timer->setEnabled(true);
    }
    QElapsedTimer Clock;
    qint64 Lasted = 0;
    int Changes = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (!TJobRunner::Running())
            return;
        if (!Clock.isValid())
            Clock.start();
        Lasted = Clock.elapsed();
        if (Stage() != 0 || Form->Image2->isVisible())
            ++Changes;
    });
    Ticker.start(2);
    Open(Large);
    Ticker.stop();

    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
    EXPECT_GE(Lasted, 20) << "the open must last longer than the hints' interval";
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Stage(), 2) << "the stored reference";
    EXPECT_FALSE(Form->Image2->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->SpeedButton1->isEnabled()) << "the hint that asks for a reference came "
                                                    "after the open";
    EXPECT_TRUE(Form->Button2->isEnabled()) << "the stored calibration stays in force";
    EXPECT_TRUE(Form->Image2->isVisible());
}

// `tavrel FILE` opens the file as the open dialog would.
TEST_F(HandlersTest, TheCommandLinesFileOpensAsIfChosenInTheDialog) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    const QString Previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(TempPath({})));
    const TCommandLine CommandLine =
        ParseCommandLine({QStringLiteral("tavrel"), QStringLiteral("board.bmp")});
    ASSERT_TRUE(QDir::setCurrent(Previous));

    OpenFromCommandLine(*Form, CommandLine.FileName);
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Bitmap);
    EXPECT_EQ(Form->Image1->size(), QSize(1000, 600));
    EXPECT_TRUE(Form->Timer3->isEnabled()) << "no reference stored: the hint asks for one";

    // With a stored calibration: read from beside the file, stage 2 at once.
    CreateForm();
    WriteFile(TempPath(QStringLiteral("board.ini")),
              "[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n");
    OpenFromCommandLine(*Form, CommandLine.FileName);
    EXPECT_EQ(Calibration().FBitmapDpi, 1000);
    EXPECT_EQ(Stage(), 2);
    EXPECT_FALSE(Form->Timer3->isEnabled());
}

TEST_F(HandlersTest, ACommandLineFileThatDoesNotOpenGivesTheDialogsErrorBox) {
    const QString Missing = TempPath(QStringLiteral("missing.bmp"));
    OpenFromCommandLine(*Form, Missing);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Text, "Cannot open file \"" + Missing + "\". No such file or directory.");
    EXPECT_EQ(Reports[0].Caption, TApplication::Title());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), Missing);
    EXPECT_EQ(Stage(), 0);
    EXPECT_FALSE(Form->Timer3->isEnabled());
}

// A typed reference acts as a reference button: marks cleared, "Mark X1", its hint; a refused
// text changes nothing.
TEST_F(HandlersTest, ATypedReferenceActsAsAReferenceChoice) {
    Open(CopySample(QStringLiteral("board-1000dpi.bmp")));
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100);
    ClickPicture(400);
    ASSERT_TRUE(Form->SpeedButton3->isChecked());
    Form->Timer4->setEnabled(false);

    TypeReference(QStringLiteral("12 parsecs"));
    EXPECT_EQ(Calibration().FX2, 400) << "a refused text changes nothing";
    EXPECT_EQ(Calibration().FButtonMils, 300);
    EXPECT_FALSE(Form->Timer4->isEnabled());

    Form->ReferenceDialog->setNextText(QStringLiteral("5,08 mm"));
    QTest::keyClick(Form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Calibration().FX1, 0);
    EXPECT_EQ(Calibration().FButtonMils, 200);
    EXPECT_EQ(Form->Label1->text(), "Mark X1");
    EXPECT_FALSE(Form->Shape1->isVisible());
    EXPECT_FALSE(Form->SpeedButton3->isChecked()) << "no preset is the reference now";
    EXPECT_TRUE(Form->Timer4->isEnabled());
    EXPECT_EQ(Form->ExactStrip->text(), "Reference 5.08 mm (200.000 mil)")
        << "no figure of the marks before";
    ClickPicture(100);
    Form->Timer5Timer();
    EXPECT_EQ(Form->Label4->text(),
              "Now click on second point\r(5.08 mm to the right of first point)");
    ClickPicture(300);
    EXPECT_EQ(Form->ExactStrip->text(),
              // The clicks found the pads' centres. The sample's hard-edged pads sit on whole
              // pixels, so every row of a pad puts its centre in the same pixel: each is known to
              // that pixel (0.29 px), which weighs more than the reference's 0.01 mm.
              "Reference 5.08 mm (200.000 mil) , X1 = 100.000 , X2 = 300.000 , resolution 1000.00 "
              "px/in ± 0.42 %\ra longer reference would help: the board's width, or a row of pads");
    EXPECT_EQ(FileContent(TempPath(QStringLiteral("board.ini"))),
              "[settings]\r\nx1=100\r\nx2=300\r\nbuttonmils=200\r\ncopper=#d08a2e\r\n"
              "x1exact=100.000\r\nx2exact=300.000\r\nreference=5.08 mm\r\n");
}

// Reopening: exact keys come back; a file of the original program opens as it always did; whole
// keys another program changed win over exact keys that no longer match them.
TEST_F(HandlersTest, ReopenedCalibrationsKeepTheirExactKeysWhileTheWholeKeysAgree) {
    const QString Bitmap = CopySample(QStringLiteral("board-1000dpi.bmp"));
    const struct {
        QByteArray File;
        std::int64_t X1Milli, X2Milli;
        QString Strip, Status;
    } Cases[] = {
        {"[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\n", 100'000, 400'000,
         "Reference 300 mil (7.620 mm) , X1 = 100.000 , X2 = 400.000 , resolution 1000.00 px/in "
         "± 0.47 %\ra longer reference would help: the board's width, or a row of pads",
         "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000"},
        {"[settings]\r\nx1=100\r\nx2=389\r\nbuttonmils=79\r\nx1exact=100.250\r\n"
         "x2exact=388.750\r\nreference=2 mm\r\n",
         100'250, 388'750,
         // Reopened marks count half a pixel; "2 mm" is known to the millimetre.
         "Reference 2 mm (78.740 mil) , X1 = 100.250 , X2 = 388.750 , resolution 3663.95 px/in "
         "± 29 %\ra longer reference would help: the board's width, or a row of pads; or, if the "
         "reference is exact, type it with more digits",
         "X1 = 100 , X2 = 389 , 79 mils = 289 points ,  dpi = 3658"},
        {"[settings]\r\nx1=100\r\nx2=400\r\nbuttonmils=300\r\nx1exact=100.250\r\n"
         "x2exact=388.750\r\nreference=2 mm\r\n",
         100'250, 400'000,
         "Reference 300 mil (7.620 mm) , X1 = 100.250 , X2 = 400.000 , resolution 999.17 px/in "
         "± 0.47 %\ra longer reference would help: the board's width, or a row of pads",
         "X1 = 100 , X2 = 400 , 300 mils = 300 points ,  dpi = 1000"},
    };
    for (const auto &Case : Cases) {
        WriteFile(TempPath(QStringLiteral("board.ini")), Case.File);
        Open(Bitmap);
        EXPECT_EQ(Calibration().ExactX1(), Case.X1Milli) << Case.File.toStdString();
        EXPECT_EQ(Calibration().ExactX2(), Case.X2Milli) << Case.File.toStdString();
        EXPECT_EQ(Form->ExactStrip->text(), Case.Strip);
        EXPECT_EQ(Form->Label1->text(), Case.Status);
        EXPECT_EQ(Stage(), 2);
    }
    EXPECT_TRUE(Reports.empty());
}

// 300 mils over 289 pixels is 963.33 px/in, where the whole figure says 963: 2890 x 289 pixels
// print 3 x 0.3 inches exactly, read from the transformation that draws the image in the PDF.
TEST_F(HandlersTest, AnExactCalibrationPrintsAtItsExactResolution) {
    const QString Bitmap = TempPath(QStringLiteral("wide.bmp"));
    ASSERT_TRUE(MakeTestPicture(2890, 289, TPictureKind::Rgb24).save(Bitmap, "BMP"));
    Open(Bitmap);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton3, Qt::LeftButton);
    ClickPicture(100, 200);
    ClickPicture(389, 250);
    ASSERT_EQ(Calibration().FBitmapDpi, 963);
    EXPECT_EQ(
        Form->ExactStrip->text(),
        "Reference 300 mil (7.620 mm) , X1 = 100.000 , X2 = 389.000 , resolution 963.33 px/in "
        "± 0.49 %\ra longer reference would help: the board's width, or a row of pads");

    const QString Pdf = TempPath(QStringLiteral("wide.pdf"));
    ChoosePdfFile(Pdf);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
    const std::vector<QSizeF> Sizes = DrawnImageSizes(Pdf);
    ASSERT_EQ(Sizes.size(), 1u);
    EXPECT_NEAR(2890 / (Sizes[0].width() / 72), 963.333, 0.005) << Sizes[0].width();
    EXPECT_NEAR(289 / (Sizes[0].height() / 72), 963.333, 0.005) << Sizes[0].height();
}

} // namespace
