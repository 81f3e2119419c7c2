// SPDX-License-Identifier: MIT
#include "print_error.h"
#include "print_output_check.h"

#include "core/printing.h"
#include "platform/print_bitmap.h"
#include "platform/print_options_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace {

const QString QueueName = "TavrelPdf";

// A private cupsd with one cups-pdf queue for the whole run of this program, then the Qt
// application, which must only see that server.
class TCupsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (geteuid() != 0) {
            SkipReason = "cupsd runs the cups-pdf backend only as root";
            return;
        }
        FServerDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FServerDir->isValid());
        RunProgram(Script(), {"start", FServerDir->path()});
        qputenv("CUPS_SERVER", QDir(FServerDir->path()).filePath("cups.sock").toLocal8Bit());
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        ServerDir = FServerDir->path();
    }
    void TearDown() override {
        FApplication.reset();
        if (FServerDir)
            RunProgram(Script(), {"stop", FServerDir->path()});
    }

    static inline QString ServerDir;
    static inline const char *SkipReason = nullptr;

private:
    static QString Script() { return TAVREL_CUPS_SERVER_SCRIPT; }

    int FArgc = 1;
    char FName[16] = "print_cups";
    char *FArgv[2] = {FName, nullptr};
    std::unique_ptr<QTemporaryDir> FServerDir;
    std::unique_ptr<QApplication> FApplication;
};

const auto *const CupsEnvironment = testing::AddGlobalTestEnvironment(new TCupsEnvironment);

// The one PDF that cups-pdf wrote once the queue has no job left, or an empty text.
QString WaitForOutput() {
    const QDir Out(QDir(TCupsEnvironment::ServerDir).filePath("out"));
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 60000) {
        const QStringList Pending =
            RunProgram("lpstat", {"-h", QDir(TCupsEnvironment::ServerDir).filePath("cups.sock"),
                                  "-o", QueueName})
                .split('\n', Qt::SkipEmptyParts);
        const QStringList Files = Out.entryList({"*.pdf"}, QDir::Files);
        if (Pending.isEmpty() && Files.size() == 1)
            return Out.filePath(Files[0]);
        QThread::msleep(100);
    }
    return QString();
}

struct TCupsCase {
    const char *Name;
    int Width, Height;
    TPictureKind Kind;
    std::int32_t PrinterDpi, BitmapDpi;
};

class PrintThroughCups : public testing::TestWithParam<TCupsCase> {
protected:
    void SetUp() override {
        if (TCupsEnvironment::SkipReason)
            GTEST_SKIP() << TCupsEnvironment::SkipReason;
        ASSERT_FALSE(TCupsEnvironment::ServerDir.isEmpty()) << "the CUPS server did not start";
        ASSERT_TRUE(FWorkDir.isValid());
        QDir Out(QDir(TCupsEnvironment::ServerDir).filePath("out"));
        for (const QString &Old : Out.entryList(QDir::Files))
            Out.remove(Old);
    }

    QTemporaryDir FWorkDir;
};

TEST_P(PrintThroughCups, IsLosslessAndTrueScale) {
    const TCupsCase &Case = GetParam();
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setPrinterName(QueueName);
    ASSERT_EQ(Device.printerName(), QueueName) << "the queue is not offered";
    ASSERT_EQ(Device.outputFormat(), QPrinter::NativeFormat);

    const QImage Picture = MakeTestPicture(Case.Width, Case.Height, Case.Kind);
    Dialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(Dialog, Picture, Case.PrinterDpi, Case.BitmapDpi);
    const QString Output = WaitForOutput();
    ASSERT_FALSE(Output.isEmpty()) << "cups-pdf wrote no PDF";

    ExpectTrueScalePrint(Output, Picture, Case.PrinterDpi, Case.BitmapDpi, Device.pageLayout(),
                         FWorkDir.path());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintThroughCups,
    testing::Values(
        TCupsCase{"Rgb1200x900At300On600", 1200, 900, TPictureKind::Rgb24, 600, 300},
        TCupsCase{"OneBit1000x700At200On600", 1000, 700, TPictureKind::OneBit, 600, 200},
        TCupsCase{"Rgb1001x777At254On600", 1001, 777, TPictureKind::Rgb24, 600, 254},
        TCupsCase{"Rgb1003x700At1003On1200", 1003, 700, TPictureKind::Rgb24, 1200, 1003}),
    [](const testing::TestParamInfo<TCupsCase> &AInfo) { return AInfo.param.Name; });

QString Socket() {
    return QDir(TCupsEnvironment::ServerDir).filePath("cups.sock");
}

QString Lpstat(const QStringList &AArguments) {
    return RunProgram("lpstat", QStringList{"-h", Socket()} + AArguments).trimmed();
}

class CupsFailures : public PrintThroughCups {
protected:
    void TearDown() override {
        if (TCupsEnvironment::SkipReason || TCupsEnvironment::ServerDir.isEmpty())
            return;
        // Every case leaves the queue as it found it.
        RunProgram("lpadmin",
                   {"-h", Socket(), "-p", QueueName, "-E", "-v",
                    "cups-pdf:/tavrel-" + QFileInfo(TCupsEnvironment::ServerDir).fileName(), "-P",
                    "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd", "-o",
                    "pdftops-renderer-default=pdftops"});
    }
    void ExpectNothingLeft() {
        EXPECT_EQ(Lpstat({"-W", "all", "-o"}), QString()) << "a job is left";
        EXPECT_TRUE(QDir(QDir(TCupsEnvironment::ServerDir).filePath("out"))
                        .entryList(QDir::Files)
                        .isEmpty());
    }
};

// The queue stops taking jobs, goes away, or its server stops while the page is being
// prepared; a stopped server is started again for what follows.
TEST_F(CupsFailures, AQueueLostWhileTheJobRunsIsReported) {
    struct TCase {
        const char *Name;
        QString Program;
        QStringList Arguments;
        std::string Reason;
    };
    const TCase Cases[] = {
        {"rejecting",
         "cupsreject",
         {"-h", Socket(), QueueName},
         "The printer did not accept the job: Destination \"TavrelPdf\" is not accepting jobs."},
        {"removed",
         "lpadmin",
         {"-h", Socket(), "-x", QueueName},
         "The printer did not accept the job: No such file or directory"},
        {"server stopped",
         TAVREL_CUPS_SERVER_SCRIPT,
         {"stop", TCupsEnvironment::ServerDir},
         "The printer did not accept the job: No such file or directory"},
    };
    for (const TCase &Case : Cases) {
        TPrinterSetupDialog Dialog;
        Dialog.Printer().Device().setPrinterName(QueueName);
        ASSERT_EQ(Dialog.Printer().Device().printerName(), QueueName);
        bool Done = false;
        QTimer Ticker;
        QObject::connect(&Ticker, &QTimer::timeout, [&] {
            if (!Done && Dialog.Printer().Printing()) {
                Done = true;
                RunProgram(Case.Program, Case.Arguments);
            }
        });
        Ticker.start(0);
        const std::string Error =
            PrintError(Dialog, MakeTestPicture(2000, 1500, TPictureKind::Rgb24));
        Ticker.stop();
        if (Case.Arguments.front() == "stop")
            RunProgram(TAVREL_CUPS_SERVER_SCRIPT, {"start", TCupsEnvironment::ServerDir});
        EXPECT_TRUE(Done) << Case.Name;
        EXPECT_EQ(Error, Case.Reason) << Case.Name;
        ExpectNothingLeft();
        TearDown();
    }
}

TEST_F(CupsFailures, CancelDuringALongPrintLeavesNoJob) {
    // The job's temporary file goes to a folder of this test's own, where no other print runs.
    const QTemporaryDir JobFolder;
    const QByteArray SavedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(JobFolder.path()));
    TPrinterSetupDialog Dialog;
    Dialog.Printer().Device().setPrinterName(QueueName);
    int TicksWhilePrinting = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (!Dialog.Printer().Printing())
            return;
        ++TicksWhilePrinting;
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (auto *Progress = qobject_cast<QProgressDialog *>(Window))
                Progress->findChild<QPushButton *>()->click();
    });
    Ticker.start(0);
    EXPECT_EQ(PrintError(Dialog, MakeTestPicture(4000, 3000, TPictureKind::Rgb24)), "no error");
    Ticker.stop();
    EXPECT_GT(TicksWhilePrinting, 0);
    ExpectNothingLeft();
    EXPECT_TRUE(
        QDir(JobFolder.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    SavedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", SavedTemp);
}

// Runs the real print dialog, lets AChoose change it, then confirms it.
void RunDialog(TPrinterSetupDialog &ADialog, const std::function<void(QPrintDialog &)> &AChoose,
               bool AConfirm = true) {
    QTimer::singleShot(0, [&] {
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (auto *Shown = qobject_cast<QPrintDialog *>(Window); Shown && Shown->isVisible()) {
                AChoose(*Shown);
                AConfirm ? Shown->accept() : Shown->reject();
                return;
            }
        ADD_FAILURE() << "no print dialog";
    });
    EXPECT_EQ(ADialog.Execute(), AConfirm);
}

void ChooseFile(QPrintDialog &ADialog, const QString &AFile) {
    auto *Destinations = ADialog.findChild<QComboBox *>("printers");
    Destinations->setCurrentIndex(Destinations->count() - 1);
    ADialog.findChild<QLineEdit *>("filename")->setText(AFile);
}

void ChooseQueue(QPrintDialog &ADialog) {
    auto *Destinations = ADialog.findChild<QComboBox *>("printers");
    Destinations->setCurrentIndex(Destinations->findText(QueueName));
}

TEST_F(PrintThroughCups, TheDialogOpensOnTheDestinationConfirmedLast) {
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    const QString Pdf = FWorkDir.filePath("board.pdf");
    const auto KeepAsShown = [](QPrintDialog &) {};

    // File, then queue.
    RunDialog(Dialog, [&](QPrintDialog &AShown) { ChooseFile(AShown, Pdf); });
    ASSERT_EQ(Device.outputFormat(), QPrinter::PdfFormat);
    RunDialog(Dialog, KeepAsShown);
    EXPECT_EQ(Device.outputFormat(), QPrinter::PdfFormat) << "the file was forgotten";
    EXPECT_EQ(Device.outputFileName(), Pdf);
    RunDialog(Dialog, ChooseQueue, false);
    EXPECT_EQ(Device.outputFormat(), QPrinter::PdfFormat) << "Cancel changes nothing";
    EXPECT_EQ(Device.outputFileName(), Pdf);
    RunDialog(Dialog, [&](QPrintDialog &AShown) {
        ChooseQueue(AShown);
        Device.setPageSize(QPageSize(QPageSize::A3));
    });
    ASSERT_EQ(Device.outputFormat(), QPrinter::NativeFormat);
    const QPageSize QueuePaper = Device.pageLayout().pageSize();
    RunDialog(Dialog, KeepAsShown);
    EXPECT_EQ(Device.outputFormat(), QPrinter::NativeFormat);
    EXPECT_EQ(Device.printerName(), QueueName);
    EXPECT_TRUE(Device.pageLayout().pageSize().isEquivalentTo(QueuePaper));

    // Queue, then file.
    RunDialog(Dialog, [&](QPrintDialog &AShown) {
        ChooseFile(AShown, Pdf);
        Device.setPageSize(QPageSize(QPageSize::A5));
    });
    RunDialog(Dialog, KeepAsShown);
    EXPECT_EQ(Device.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(Device.outputFileName(), Pdf);
    EXPECT_EQ(Device.pageLayout().pageSize().id(), QPageSize::A5);
}

// The options stored for the queue shape what it prints: the box is the corrected rectangle, a
// mirror reverses the picture and a negative inverts it, 1 bit deep.
TEST_F(PrintThroughCups, PrintsWithTheOptionsOfTheQueue) {
    // 3600 x 2400 device pixels at 500, 500, portrait: 3600 x 0.99 = 3564, 2400 x 1.01 = 2424.
    for (const auto &[Kind, Options, Box] :
         {std::tuple{TPictureKind::Rgb24, TPrintOptions{false, false, 990000, 1010000},
                     TPrintRect{500, 500, 500 + 3564, 500 + 2424}},
          std::tuple{TPictureKind::OneBit, TPrintOptions{true, true, 1010000, 990000},
                     TPrintRect{500 + 3636, 500, 500, 500 + 2376}}}) {
        SCOPED_TRACE(Options.Negative ? "negative" : "corrected");
        SetUp();
        TPrinterSetupDialog Dialog;
        QPrinter &Device = Dialog.Printer().Device();
        Device.setPrinterName(QueueName);
        Dialog.SetPrintOptionsStore(
            [&](const QString &AQueue) { return AQueue == QueueName ? Options : TPrintOptions(); },
            [](const QString &, const TPrintOptions &) { return true; });
        // Large enough for Ghostscript to keep it out of the page's content stream.
        const QImage Picture = MakeTestPicture(600, 400, Kind);
        Dialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(Dialog, Picture, 600, 100);
        const QString Output = WaitForOutput();
        ASSERT_FALSE(Output.isEmpty()) << "cups-pdf wrote no PDF";
        ExpectPrintWithOptions(Output, Picture, Box, 600, Options, Device.pageLayout(),
                               FWorkDir.path());
    }
}

// In the real dialog: the Tavrel tab follows the queue chosen, saves what is changed at once,
// prints the test page without closing the dialog, and the print takes the options shown.
TEST_F(PrintThroughCups, TheTavrelTabOfTheRealDialog) {
    std::map<QString, TPrintOptions> Stored{{QueueName, {false, false, 998000, NoCorrection}}};
    TPrinterSetupDialog Dialog;
    Dialog.SetPrintOptionsStore([&](const QString &AQueue) { return Stored[AQueue]; },
                                [&](const QString &AQueue, const TPrintOptions &AOptions) {
                                    Stored[AQueue] = AOptions;
                                    return true;
                                });
    Dialog.SetPicture(QSize(1200, 900), 600, 300);
    RunDialog(
        Dialog,
        [&](QPrintDialog &AShown) {
            ChooseQueue(AShown);
            auto *Tab = AShown.findChild<TPrintOptionsTab *>();
            ASSERT_NE(Tab, nullptr);
            EXPECT_EQ(Tab->Queue(), QueueName);
            auto *Along = Tab->findChild<QLineEdit *>("along");
            Along->setText("101.25");
            emit Along->textEdited(Along->text());
            Tab->findChild<QPushButton *>("testPage")->click();
            Tab->findChild<QCheckBox *>("mirror")->click();
            EXPECT_TRUE(AShown.isVisible()) << "the test page closed the dialog";
        },
        false);
    // Saved at once, even though the dialog was cancelled.
    EXPECT_EQ(Stored[QueueName], (TPrintOptions{true, false, 998000, 1012500}));

    // The test page: its lines measure 150 and 200 mm with the correction of its moment, from
    // 10 mm right of and below the printable corner of the queue's default paper, portrait.
    const QString TestPage = WaitForOutput();
    ASSERT_FALSE(TestPage.isEmpty()) << "cups-pdf wrote no test page";
    QPrinter Default(QPrinter::HighResolution);
    Default.setPrinterName(QueueName);
    Default.setPageSize(QPrinterInfo::printerInfo(QueueName).defaultPageSize());
    Default.setPageOrientation(QPageLayout::Portrait);
    const QPoint Corner = Default.pageLayout().paintRectPixels(600).topLeft();
    const QImage Page = RenderedPage(TestPage, 600, FWorkDir.path());
    ASSERT_FALSE(Page.isNull());
    const double PixelsPerMm = 600 / 25.4;
    const TRun Across = LongestRun(Page, false), Along = LongestRun(Page, true);
    EXPECT_NEAR(Across.Start, Corner.x() + 10 * PixelsPerMm, 1);
    EXPECT_NEAR(Across.Length, 150 * PixelsPerMm * 0.998, 1);
    EXPECT_NEAR(Along.Start, Corner.y() + 10 * PixelsPerMm, 1);
    EXPECT_NEAR(Along.Length, 200 * PixelsPerMm * 1.0125, 1);
    QFile::remove(TestPage);

    // OK prints with the tab's options.
    const QImage Picture = MakeTestPicture(120, 80, TPictureKind::Rgb24);
    QTimer::singleShot(0, [&] {
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (auto *Shown = qobject_cast<QPrintDialog *>(Window); Shown && Shown->isVisible()) {
                ChooseQueue(*Shown);
                Shown->accept();
            }
    });
    PrintBitmap(Dialog, Picture, 600, 100);
    EXPECT_EQ(Dialog.Options(), Stored[QueueName]);
    const QString Output = WaitForOutput();
    ASSERT_FALSE(Output.isEmpty()) << "cups-pdf wrote no PDF";
    // 720 x 480 device pixels, mirrored: 720 x 0.998 = 718.56 rounds to 719, 480 x 1.0125 = 486.
    ExpectPrintWithOptions(Output, Picture, TPrintRect{500 + 719, 500, 500, 500 + 486}, 600,
                           Stored[QueueName], Dialog.Printer().Device().pageLayout(),
                           FWorkDir.path());
}

} // namespace
