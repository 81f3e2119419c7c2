// SPDX-License-Identifier: MIT
#include "tests/platform/band_cancel.h"
#include "tests/platform/job_dialog.h"
#include "tests/platform/print_error.h"
#include "tests/platform/print_output_check.h"

#include "core/printing.h"
#include "platform/controls/application.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/print_bitmap.h"
#include "platform/printing/print_options_tab.h"
#include "platform/printing/printable_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <map>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mount.h>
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

// The one PDF that cups-pdf wrote once no queue has a job left, or an empty text.
QString WaitForOutput() {
    const QDir Out(QDir(TCupsEnvironment::ServerDir).filePath("out"));
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 60000) {
        const QStringList Pending =
            RunProgram("lpstat",
                       {"-h", QDir(TCupsEnvironment::ServerDir).filePath("cups.sock"), "-o"})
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
         "The printer TavrelPdf no longer exists"},
        {"server stopped",
         TAVREL_CUPS_SERVER_SCRIPT,
         {"stop", TCupsEnvironment::ServerDir},
         "The print server is not running"},
    };
    for (const TCase &Case : Cases) {
        TPrinterSetupDialog Dialog;
        Dialog.Printer().Device().setPrinterName(QueueName);
        ASSERT_EQ(Dialog.Printer().Device().printerName(), QueueName);
        bool Done = false;
        QTimer Ticker;
        QObject::connect(&Ticker, &QTimer::timeout, [&] {
            if (!Done && TJobRunner::Running()) {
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
        if (!TJobRunner::Running())
            return;
        ++TicksWhilePrinting;
        if (QDialog *Progress = JobDialog(); Progress && JobCancelButton(*Progress).isEnabled())
            JobCancelButton(*Progress).click();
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

// Cancel pressed while the second of many bands of a large page is drawn: that band is the last,
// no job reaches the queue and the page's temporary file goes. Run on one CPU too (CMakeLists).
TEST_F(CupsFailures, ACancelInALargePrintStopsWithinTheBandUnderWay) {
    const QTemporaryDir JobFolder;
    const QByteArray SavedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(JobFolder.path()));
    TPrinterSetupDialog Dialog;
    Dialog.Printer().Device().setPrinterName(QueueName);
    {
        // Some seventy bands.
        const TCancelInBand Cancel(64 * 1024, 1);
        EXPECT_EQ(PrintError(Dialog, MakeTestPicture(1200, 900, TPictureKind::Rgb24)), "no error");
        EXPECT_TRUE(Cancel.Clicked()) << "no band waited for Cancel";
        EXPECT_EQ(Cancel.BandsBegunAfterCancel(), 0);
        EXPECT_EQ(Cancel.BandsBegun(), 2);
    }
    ExpectNothingLeft();
    EXPECT_TRUE(
        QDir(JobFolder.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    SavedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", SavedTemp);
}

// The private server restarted with ALines added to its cupsd.conf; without lines, as it began.
void RestartServer(const QString &ALines = QString()) {
    RunProgram(TAVREL_CUPS_SERVER_SCRIPT, {"stop", TCupsEnvironment::ServerDir});
    RunProgram(TAVREL_CUPS_SERVER_SCRIPT, {"start", TCupsEnvironment::ServerDir, ALines});
}

// What the queue and the server report, with every job of the queue removed at the end.
class CupsOutcomes : public CupsFailures {
protected:
    void SetUp() override {
        CupsFailures::SetUp();
        TApplication::setWarningSeam(
            [this](const QString &, const QString &AText) { Warnings << AText; });
    }
    void TearDown() override {
        TApplication::setWarningSeam({});
        if (TCupsEnvironment::SkipReason || TCupsEnvironment::ServerDir.isEmpty())
            return;
        RunProgram("cancel", {"-h", Socket(), "-a", "-x"});
        CupsFailures::TearDown();
    }

    TPrinterSetupDialog FDialog;
    QStringList Warnings;
};

// A full temporary folder cuts the page short: it goes nowhere, and the message names the
// file that could not be written.
TEST_F(CupsOutcomes, APageNotWrittenWholeIsNotSubmitted) {
    const QString Small = FWorkDir.filePath("small");
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("small"));
    if (::mount("tavrel-test", QFile::encodeName(Small).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    const QByteArray SavedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(Small));
    const QString JobsBefore = Lpstat({"-W", "all", "-o"});
    FDialog.Printer().Device().setPrinterName(QueueName);
    const std::string Error = PrintError(FDialog, MakeTestPicture(1000, 700, TPictureKind::Rgb24));
    const bool SmallIsEmpty =
        QDir(Small).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(::umount(QFile::encodeName(Small).constData()), 0) << std::strerror(errno);
    SavedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", SavedTemp);

    const std::string Prefix = "Unable to write to " + Small.toStdString() + "/tavrel-job-";
    const std::string Reason = ": No space left on device";
    EXPECT_EQ(Error.substr(0, Prefix.size()), Prefix) << Error;
    EXPECT_TRUE(Error.size() > Reason.size() &&
                Error.compare(Error.size() - Reason.size(), Reason.size(), Reason) == 0)
        << Error;
    EXPECT_TRUE(SmallIsEmpty);
    EXPECT_EQ(Lpstat({"-W", "all", "-o"}), JobsBefore) << "a job was submitted";
    EXPECT_TRUE(Warnings.isEmpty());
}

// A server that keeps no finished job, or that holds more than 500 jobs, has taken the job all
// the same.
TEST_F(CupsOutcomes, AJobIsTakenWhateverTheServerKeepsOfIt) {
    struct TCase {
        const char *Name;
        QString Lines;
        int HeldJobs;
    };
    const TCase Cases[] = {
        {"no job history", "PreserveJobHistory No", 0},
        {"over 500 jobs", "MaxJobs 0", 501},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        RestartServer(Case.Lines);
        if (Case.HeldJobs > 0) {
            RunProgram("sh", {"-c", QString("seq %1 | xargs -P 4 -I @ lp -h '%2' -d %3 "
                                            "-H indefinite -t held-@ /etc/hostname > /dev/null")
                                        .arg(Case.HeldJobs)
                                        .arg(Socket(), QueueName)});
            EXPECT_EQ(Lpstat({"-o", QueueName}).count('\n') + 1, Case.HeldJobs);
        }
        TPrinterSetupDialog Dialog;
        Dialog.Printer().Device().setPrinterName(QueueName);
        EXPECT_EQ(PrintError(Dialog, MakeTestPicture(120, 80, TPictureKind::Rgb24)), "no error");
        EXPECT_TRUE(Warnings.isEmpty());
        RunProgram("cancel", {"-h", Socket(), "-a", "-x"});
    }
    RestartServer();
}

// Sets the printer-state-reasons of the queue, as a printer reports them to its backend.
void SetStateReasons(const QString &AWorkDir, const QString &AReasons) {
    const QString Test = QDir(AWorkDir).filePath("reasons.test");
    QFile File(Test);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(QString("{\n  OPERATION CUPS-Add-Modify-Printer\n"
                       "  GROUP operation-attributes-tag\n"
                       "  ATTR charset attributes-charset utf-8\n"
                       "  ATTR naturalLanguage attributes-natural-language en\n"
                       "  ATTR uri printer-uri $uri\n"
                       "  GROUP printer-attributes-tag\n"
                       "  ATTR keyword printer-state-reasons %1\n"
                       "  STATUS successful-ok\n}\n")
                   .arg(AReasons)
                   .toUtf8());
    File.close();
    RunProgram(
        "ipptool",
        {"-t", "ipp://" + QUrl::toPercentEncoding(Socket()) + "/printers/" + QueueName, Test});
}

// A queue paused, or whose printer reports a state that stops it, takes the job; the user is
// told that it will not print yet.
TEST_F(CupsOutcomes, AQueueThatWillNotPrintYetTakesTheJobWithAWarning) {
    struct TCase {
        const char *Name;
        std::function<void()> Hold, Release;
        std::string Warning;
        bool Waits; // whether CUPS itself holds the job back
    };
    const TCase Cases[] = {
        {"paused",
         [] {
             RunProgram("cupsdisable", {"-h", Socket(), QueueName});
         },
         [] {
             RunProgram("cupsenable", {"-h", Socket(), QueueName});
         },
         "Sent to TavrelPdf, but TavrelPdf is paused: the job waits in its queue.", true},
        {"out of paper", [this] { SetStateReasons(FWorkDir.path(), "media-empty-error"); },
         [this] { SetStateReasons(FWorkDir.path(), "none"); },
         "Sent to TavrelPdf, but TavrelPdf reports \"media-empty-error\": the job may wait in its "
         "queue until that is cleared.",
         false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Warnings.clear();
        Case.Hold();
        TPrinterSetupDialog Dialog;
        Dialog.Printer().Device().setPrinterName(QueueName);
        EXPECT_EQ(PrintError(Dialog, MakeTestPicture(120, 80, TPictureKind::Rgb24)), "no error");
        EXPECT_EQ(Warnings.join('|').toStdString(), Case.Warning);
        if (Case.Waits) {
            EXPECT_NE(Lpstat({"-o", QueueName}), QString()) << "the job waits";
        }
        Case.Release();
        RunProgram("cancel", {"-h", Socket(), "-a", "-x"});
    }
}

TEST_F(CupsOutcomes, AQueueDeletedAfterItWasChosenIsNamed) {
    FDialog.Printer().Device().setPrinterName(QueueName);
    RunProgram("lpadmin", {"-h", Socket(), "-x", QueueName});
    EXPECT_EQ(PrintError(FDialog, MakeTestPicture(120, 80, TPictureKind::Rgb24)),
              "The printer TavrelPdf no longer exists");
}

// The latest job of the queue: its number and state; 0 and no state when it has none.
struct TLatestJob {
    int Id = 0;
    ipp_jstate_t State{};
};
TLatestJob LatestJob() {
    cups_job_t *Jobs = nullptr;
    const int Count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &Jobs, QueueName.toUtf8().constData(), 0,
                                   CUPS_WHICHJOBS_ALL);
    TLatestJob Latest;
    for (int I = 0; I < Count; ++I)
        if (Jobs[I].id > Latest.Id)
            Latest = {Jobs[I].id, Jobs[I].state};
    cupsFreeJobs(Count, Jobs);
    return Latest;
}

// A page of a line, begun on the queue.
void BeginPage(TPrinter &APrinter) {
    APrinter.Device().setPrinterName(QueueName);
    APrinter.BeginDoc(600);
    APrinter.Canvas().drawLine(0, 0, 600, 600);
}

// The page ended, with ACancelled asked about the job made for it (none before it is made);
// the message, or "no error".
std::string EndPage(TPrinter &APrinter, const std::function<bool(const TLatestJob &)> &ACancelled) {
    const int Before = LatestJob().Id;
    try {
        APrinter.EndDoc([&] {
            const TLatestJob Latest = LatestJob();
            return ACancelled(Latest.Id > Before ? Latest : TLatestJob());
        });
    } catch (const EPrinter &AError) {
        return AError.what();
    }
    return "no error";
}

// The user cancels once the queue has the whole page: the job is cancelled there; a job that
// the queue has already printed cannot be, and that is reported.
TEST_F(CupsOutcomes, CancellingASubmittedJobIsChecked) {
    for (const bool Printed : {false, true}) {
        SCOPED_TRACE(Printed ? "printed" : "waiting");
        SetUp();
        TPrinter Printer;
        BeginPage(Printer);
        // A job being sent is held until its last piece.
        bool Asked = false;
        const std::string Error = EndPage(Printer, [&](const TLatestJob &AJob) {
            if (AJob.Id == 0 || AJob.State == IPP_JSTATE_HELD)
                return false;
            if (Printed) {
                EXPECT_FALSE(WaitForOutput().isEmpty());
            }
            Asked = true;
            return true;
        });
        EXPECT_TRUE(Asked);
        if (Printed) {
            const std::string Prefix = "The job sent to TavrelPdf could not be cancelled: ";
            EXPECT_EQ(Error.substr(0, Prefix.size()), Prefix) << Error;
            EXPECT_GT(Error.size(), Prefix.size()) << "the reason";
        } else {
            EXPECT_EQ(Error, "no error");
            EXPECT_EQ(Lpstat({"-o", QueueName}), QString()) << "the job was cancelled";
        }
    }
}

// The page goes to the queue in pieces: Cancel between them stops the upload and cancels the
// job, which never prints.
TEST_F(CupsOutcomes, CancelWhileThePageIsSentStopsTheUpload) {
    TPrinter Printer;
    BeginPage(Printer);
    bool StoppedWhileSent = false;
    const std::string Error = EndPage(Printer, [&](const TLatestJob &AJob) {
        StoppedWhileSent = AJob.Id != 0 && AJob.State == IPP_JSTATE_HELD;
        return StoppedWhileSent;
    });
    EXPECT_TRUE(StoppedWhileSent) << "never asked while the page was being sent";
    EXPECT_EQ(Error, "no error");
    EXPECT_EQ(LatestJob().State, IPP_JSTATE_CANCELED);
    EXPECT_EQ(Lpstat({"-o", QueueName}), QString()) << "a job is left";
    EXPECT_TRUE(
        QDir(QDir(TCupsEnvironment::ServerDir).filePath("out")).entryList(QDir::Files).isEmpty());
}

// Someone cancels the job at the server while it is sent, or once it is, in a paused queue
// where it waits: it is reported as not printed, with its state.
TEST_F(CupsOutcomes, AJobCancelledAtTheServerIsNotPrinted) {
    for (const bool WhileSent : {true, false}) {
        SCOPED_TRACE(WhileSent ? "while it is sent" : "once it is sent");
        SetUp();
        RunProgram("cupsdisable", {"-h", Socket(), QueueName});
        TPrinter Printer;
        BeginPage(Printer);
        bool CancelledThere = false;
        const std::string Error = EndPage(Printer, [&](const TLatestJob &AJob) {
            if (!CancelledThere && AJob.Id != 0 && (AJob.State == IPP_JSTATE_HELD) == WhileSent) {
                RunProgram("cancel", {"-h", Socket(), QString::number(AJob.Id)});
                CancelledThere = true;
            }
            return false;
        });
        RunProgram("cupsenable", {"-h", Socket(), QueueName});
        EXPECT_TRUE(CancelledThere);
        const std::string Prefix =
            "The printer did not print the job: it was cancelled at the print server";
        EXPECT_EQ(Error.substr(0, Prefix.size()), Prefix) << Error;
        EXPECT_TRUE(Warnings.isEmpty());
    }
}

// The print server stopped before the print: the queue cannot be listed, but it is not gone.
TEST_F(CupsOutcomes, AStoppedPrintServerIsNamed) {
    FDialog.Printer().Device().setPrinterName(QueueName);
    RunProgram(TAVREL_CUPS_SERVER_SCRIPT, {"stop", TCupsEnvironment::ServerDir});
    const std::string Error = PrintError(FDialog, MakeTestPicture(120, 80, TPictureKind::Rgb24));
    RunProgram(TAVREL_CUPS_SERVER_SCRIPT, {"start", TCupsEnvironment::ServerDir});
    EXPECT_EQ(Error, "The print server is not running");
}

// A queue whose PPD gives A4 uneven margins, 10 pt left, 20 pt top, 15 pt right and 12 pt bottom,
// and turns a landscape page either way. CUPS turns the page onto the paper, so the picture's
// corner must lie 500 device pixels from the printable corner of the paper as turned, not from
// the corner Qt gives the landscape page (the portrait margins, unturned).
TEST_F(PrintThroughCups, LandscapeIsPlacedFromThePrintableCornerOfThePaper) {
    QFile Stock("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd");
    ASSERT_TRUE(Stock.open(QIODevice::ReadOnly));
    const QString StockPpd = QString::fromLatin1(Stock.readAll());
    const QString Uri = "cups-pdf:/tavrel-" + QFileInfo(TCupsEnvironment::ServerDir).fileName();
    for (const char *Turn : {"Plus90", "Minus90"}) {
        QString Ppd = StockPpd;
        Ppd.replace(QRegularExpression(R"(\*ImageableArea A4/A4: "[^"]*")"),
                    R"(*ImageableArea A4/A4: "10 12 580 822")");
        Ppd.replace("*LandscapeOrientation: Plus90", QString("*LandscapeOrientation: ") + Turn);
        QFile File(FWorkDir.filePath(QString("uneven-%1.ppd").arg(Turn)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Ppd.toLatin1());
        File.close();
        RunProgram("lpadmin",
                   {"-h", Socket(), "-p", QString("TavrelUneven%1").arg(Turn), "-E", "-v", Uri,
                    "-P", File.fileName(), "-o", "pdftops-renderer-default=pdftops"});
    }
    // Device pixels at 600 dpi: 10 pt is 83.3, 12 pt 100, 15 pt 125, 20 pt 166.7.
    struct TCase {
        const char *Queue;
        QPageLayout::Orientation Orientation;
        int ViewTurn; // degrees clockwise that show the paper as the page was drawn
        QPoint Corner;
    };
    const QImage Picture = MakeTestPicture(600, 400, TPictureKind::Rgb24);
    for (const TCase &Case : {
             TCase{"TavrelUnevenPlus90", QPageLayout::Portrait, 0, {583, 667}},
             TCase{"TavrelUnevenPlus90", QPageLayout::Landscape, 90, {600, 583}},
             TCase{"TavrelUnevenMinus90", QPageLayout::Landscape, 270, {667, 625}},
         }) {
        SCOPED_TRACE(std::string(Case.Queue) +
                     (Case.Orientation == QPageLayout::Landscape ? " landscape" : " portrait"));
        SetUp();
        TPrinterSetupDialog Dialog;
        QPrinter &Device = Dialog.Printer().Device();
        Device.setPrinterName(Case.Queue);
        ASSERT_EQ(Device.printerName(), Case.Queue);
        Device.setPageSize(QPageSize(QPageSize::A4));
        Device.setPageOrientation(Case.Orientation);
        Dialog.setNextAnswer(QDialog::Accepted);
        Dialog.Printer().SetDocumentName("uneven board.bmp");
        PrintBitmap(Dialog, Picture, 600, 300);
        const QString Output = WaitForOutput();
        ASSERT_FALSE(Output.isEmpty()) << "cups-pdf wrote no PDF";
        // cups-pdf names its file after the job's name, a blank made "_".
        EXPECT_TRUE(QFileInfo(Output).fileName().startsWith("uneven_board.bmp"))
            << Output.toStdString();
        const QImage Page = RenderedPage(Output, 600, FWorkDir.path())
                                .transformed(QTransform().rotate(Case.ViewTurn));
        ASSERT_FALSE(Page.isNull());
        const QRect Box = DarkBoundingBox(Page);
        EXPECT_NEAR(Box.left(), Case.Corner.x(), 1);
        EXPECT_NEAR(Box.top(), Case.Corner.y(), 1);
        EXPECT_NEAR(Box.width(), 1200, 1);
        EXPECT_NEAR(Box.height(), 800, 1);
    }
    for (const char *Queue : {"TavrelUnevenPlus90", "TavrelUnevenMinus90"})
        RunProgram("lpadmin", {"-h", Socket(), "-x", Queue});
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

// Qt's dialog takes a paper chosen under Properties only at OK. The Tavrel tab follows it when
// Properties closes; where it cannot read Qt's Properties (their paper list renamed here), a
// picture that the tab said fits, on a paper that cuts it, is printed only if the user says so.
TEST_F(PrintThroughCups, APaperChosenUnderPropertiesIsFollowedOrAskedAbout) {
    // 6 inches and the offset across: A4's width holds it, A5's does not.
    const QImage Picture = MakeTestPicture(1800, 600, TPictureKind::Rgb24);
    struct TCase {
        bool Unreadable, Answer, Printed;
        const char *Verdict;
    };
    for (const TCase &Case : {
             TCase{false, false, true, "Does not fit on A5, portrait: "},
             TCase{true, false, false, "Fits on A4, portrait"},
             TCase{true, true, true, "Fits on A4, portrait"},
         }) {
        SCOPED_TRACE(std::string(Case.Unreadable ? "unreadable, " : "followed, ") +
                     (Case.Answer ? "answer print" : "answer cancel"));
        SetUp();
        TPrinterSetupDialog Dialog;
        Dialog.SetPrintOptionsStore([](const QString &) { return TPrintOptions(); },
                                    [](const QString &, const TPrintOptions &) { return true; });
        Dialog.setNextCutOffAnswer(Case.Answer);
        QString Verdict;
        QTimer::singleShot(0, [&] {
            auto *Shown = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(Shown, nullptr);
            ChooseQueue(*Shown);
            QTimer::singleShot(0, [&] {
                QWidget *Properties = QApplication::activeModalWidget();
                ASSERT_NE(Properties, nullptr);
                auto *Sizes = Properties->findChild<QComboBox *>("pageSizeCombo");
                ASSERT_NE(Sizes, nullptr) << "Qt's page setup has no paper list \"pageSizeCombo\"";
                Sizes->setCurrentIndex(Sizes->findText("A5"));
                ASSERT_EQ(Sizes->currentText(), "A5");
                if (Case.Unreadable)
                    Sizes->setObjectName("renamed");
                qobject_cast<QDialog *>(Properties)->accept();
            });
            Shown->findChild<QPushButton *>("properties")->click();
            Verdict =
                Shown->findChild<TPrintOptionsTab *>()->findChild<QLabel *>("verdict")->text();
            Shown->accept();
        });
        PrintBitmap(Dialog, Picture, 600, 300);
        EXPECT_TRUE(Verdict.startsWith(Case.Verdict)) << Verdict.toStdString();
        EXPECT_EQ(Dialog.Printer().Device().pageLayout().pageSize().id(), QPageSize::A5);
        if (Case.Printed) {
            EXPECT_FALSE(WaitForOutput().isEmpty()) << "cups-pdf wrote no PDF";
        } else {
            EXPECT_EQ(Lpstat({"-o"}), QString()) << "a job was sent";
            EXPECT_TRUE(QDir(QDir(TCupsEnvironment::ServerDir).filePath("out"))
                            .entryList(QDir::Files)
                            .isEmpty());
        }
    }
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
    Dialog.SetTestPage(PrintTestPage);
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
            EXPECT_EQ(Tab->findChild<QLabel *>("testPageSent")->text(),
                      "The test page was sent to the printer TavrelPdf.");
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

namespace {

// Through a queue, turned into PostScript and back, the artwork stays 1 bit deep at the
// printer's resolution, copper black and the rest white.
TEST_F(PrintThroughCups, ArtworkStaysOneBitOnThePrintersGrid) {
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setPrinterName(QueueName);
    ASSERT_EQ(Device.printerName(), QueueName) << "the queue is not offered";
    const QImage Board = MakeArtworkBoard();
    TPrintOptions Options;
    Options.Artwork = true;
    Dialog.SetPrintOptionsStore([Options](const QString &) { return Options; },
                                [](const QString &, const TPrintOptions &) { return true; });
    Dialog.SetArtwork(&Board, {ArtworkCopper}, QString(), {});
    Dialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(Dialog, Board, 600, 1003);
    const QString Output = WaitForOutput();
    ASSERT_FALSE(Output.isEmpty()) << "cups-pdf wrote no PDF";
    TPrintRect Box = CalcPrintRect(Board.width(), Board.height(), 600, 1003);
    const QPoint Corner = PrintableLayout(Device).paintRectPixels(600).topLeft();
    Box = {Box.Left + Corner.x(), Box.Top + Corner.y(), Box.Right + Corner.x(),
           Box.Bottom + Corner.y()};
    ExpectArtworkPage(Output, Board, {ArtworkCopper}, Box, 600, false, FWorkDir.path());
}

} // namespace
