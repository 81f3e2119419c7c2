// SPDX-License-Identifier: MIT
#include "tests/core/child_process.h"
#include "tests/platform/job_dialog.h"
#include "tests/platform/print_error.h"
#include "tests/platform/print_output_check.h"
#include "tests/platform/test_application.h"

#include "core/calibration.h"
#include "core/file_writer.h"
#include "core/printing.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/print_bitmap.h"
#include "platform/printing/printable_layout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A gtest environment that creates the QApplication once, before any test, and deletes it after
// all of them; HideTheMachinesPrinters is called first, before the application exists.
class TQtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        HideTheMachinesPrinters();
        FApplication = new QApplication(FArgc, FArgv);
    }
    void TearDown() override { delete FApplication; }

private:
    // QApplication keeps referring to argc and argv, so both live as members for as long as the
    // application does.
    int FArgc = 1;
    // Writable storage for the program name that argv points at.
    char FName[16] = "print_pdf_file";
    char *FArgv[2] = {FName, nullptr};
    QApplication *FApplication = nullptr;
};

// Registered during static initialisation, so gtest sets it up before the first test; gtest owns
// the environment and deletes it.
const auto *const QtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);

class PrintToPdfFile : public testing::Test {
protected:
    // Each test in this fixture prints to print.pdf in its own temporary folder; a failed ASSERT
    // here stops the test before it prints.
    void SetUp() override {
        ASSERT_TRUE(FWorkDir.isValid());
        Device().setOutputFormat(QPrinter::PdfFormat);
        Device().setOutputFileName(OutputFile());
    }
    // The QPrinter that the dialog's printer draws on; settings made on it are the ones a print
    // job starts from.
    QPrinter &Device() { return FDialog.Printer().Device(); }
    QString OutputFile() const { return FWorkDir.filePath("print.pdf"); }

    // Declared before FDialog, so the folder exists before the dialog is built and is removed only
    // after it.
    QTemporaryDir FWorkDir;
    TPrinterSetupDialog FDialog;
};

struct TOutputCase {
    const char *Name;
    int Width, Height;
    TPictureKind Kind;
    // A negative dpi in either field asks for a mirrored print, as in the last two cases.
    std::int32_t PrinterDpi, BitmapDpi;
};

class PrintToPdfFileOutput : public PrintToPdfFile,
                             public testing::WithParamInterface<TOutputCase> {};

TEST_P(PrintToPdfFileOutput, IsLosslessAndTrueScale) {
    const TOutputCase &Case = GetParam();
    const QImage Picture = MakeTestPicture(Case.Width, Case.Height, Case.Kind);
    // The dialog's next answer is Accepted, so PrintBitmap goes on to print.
    FDialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(FDialog, Picture, Case.PrinterDpi, Case.BitmapDpi);
    // No job may still be running when PrintBitmap returns; the PDF is read right after.
    EXPECT_FALSE(TJobRunner::Running());

    ExpectTrueScalePrint(OutputFile(), Picture, Case.PrinterDpi, Case.BitmapDpi,
                         Device().pageLayout(), FWorkDir.path());
}

// The cases cover each picture kind, scales that do and do not divide evenly and both mirrored
// signs; 1200 x 900 pixels at 300 dpi on 600 is 4 by 3 inches, 2400 by 1800 device pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintToPdfFileOutput,
    testing::Values(
        TOutputCase{"Rgb1200x900At300On600", 1200, 900, TPictureKind::Rgb24, 600, 300},
        TOutputCase{"OneBit1000x700At200On600", 1000, 700, TPictureKind::OneBit, 600, 200},
        TOutputCase{"OneBitBlackFirst", 1000, 700, TPictureKind::OneBitBlackFirst, 600, 200},
        TOutputCase{"Indexed8", 1000, 700, TPictureKind::Indexed8, 600, 200},
        TOutputCase{"Rgb1001x777At254On600", 1001, 777, TPictureKind::Rgb24, 600, 254},
        TOutputCase{"Rgb1003x700At1003On1200", 1003, 700, TPictureKind::Rgb24, 1200, 1003},
        // Reversed: mirrored to the left and up of 500, 500, clipped to the page.
        TOutputCase{"MirroredAtMinus300On600", 1200, 900, TPictureKind::Rgb24, 600, -300},
        TOutputCase{"MirroredOneBitOnMinus600", 1000, 700, TPictureKind::OneBit, -600, 200}),
    [](const testing::TestParamInfo<TOutputCase> &AInfo) { return AInfo.param.Name; });

struct TOptionsCase {
    const char *Name;
    TPictureKind Kind;
    TPrintOptions Options;
    // Decides which of the page's sides runs across the paper, and so which correction applies to
    // which side.
    QPageLayout::Orientation Orientation;
    TPrintRect Box; // worked out by hand from 720 x 480 device pixels at 500, 500
};

class PrintToPdfFileWithOptions : public PrintToPdfFile,
                                  public testing::WithParamInterface<TOptionsCase> {};

// The options stored for the PDF file destination shape the print: the picture's box is exactly
// the corrected rectangle, mirrored it shows the picture reversed, negative its colours inverted.
TEST_P(PrintToPdfFileWithOptions, ShapeThePrint) {
    const TOptionsCase &Case = GetParam();
    std::vector<QString> Loaded;
    // The load function records every queue name asked for and returns the case's options; the
    // save function accepts anything.
    FDialog.SetPrintOptionsStore(
        [&](const QString &AQueue) {
            Loaded.push_back(AQueue);
            return Case.Options;
        },
        [](const QString &, const TPrintOptions &) { return true; });
    Device().setPageOrientation(Case.Orientation);
    // 100 dpi on 600: each picture pixel is six device pixels wide.
    const QImage Picture = MakeTestPicture(120, 80, Case.Kind);
    FDialog.setNextAnswer(QDialog::Accepted);
    // 120 x 80 pixels at 100 dpi on 600 make the 720 x 480 device pixels the boxes are worked out
    // from.
    PrintBitmap(FDialog, Picture, 600, 100);
    // The PDF file destination is looked up once, by an empty queue name.
    EXPECT_EQ(Loaded, std::vector<QString>{QString()}) << "the PDF file's options";
    ExpectPrintWithOptions(OutputFile(), Picture, Case.Box, 600, Case.Options,
                           Device().pageLayout(), FWorkDir.path());
}

// Corrections are in millionths, the first across the paper and the second along it: in portrait
// 990000 and 1010000 give 720 * 0.99 = 712.8, so 713 wide, and 480 * 1.01 = 484.8, so 485 high; in
// landscape the same factors fall on height and width, giving 727 and 475. A mirror swaps Left and
// Right.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintToPdfFileWithOptions,
    // Across the paper is the page's width in portrait and its height in landscape; a
    // corrected length is rounded to whole device pixels (727.2 to 727, 475.2 to 475).
    testing::Values(
        TOptionsCase{
            "Defaults", TPictureKind::Rgb24, {}, QPageLayout::Portrait, {500, 500, 1220, 980}},
        TOptionsCase{"Correction99And101",
                     TPictureKind::Rgb24,
                     {false, false, 990000, 1010000},
                     QPageLayout::Portrait,
                     {500, 500, 500 + 713, 500 + 485}},
        TOptionsCase{"Correction99And101Landscape",
                     TPictureKind::Indexed8,
                     {false, false, 990000, 1010000},
                     QPageLayout::Landscape,
                     {500, 500, 500 + 727, 500 + 475}},
        TOptionsCase{
            "Mirror", TPictureKind::Rgb24, {true}, QPageLayout::Portrait, {1220, 500, 500, 980}},
        TOptionsCase{"MirrorCorrected",
                     TPictureKind::OneBit,
                     {true, false, 1010000, 990000},
                     QPageLayout::Portrait,
                     {500 + 727, 500, 500, 500 + 475}},
        TOptionsCase{"NegativeRgb",
                     TPictureKind::Rgb24,
                     {false, true},
                     QPageLayout::Portrait,
                     {500, 500, 1220, 980}},
        TOptionsCase{"NegativeIndexed8",
                     TPictureKind::Indexed8,
                     {false, true},
                     QPageLayout::Portrait,
                     {500, 500, 1220, 980}},
        TOptionsCase{"NegativeOneBit",
                     TPictureKind::OneBit,
                     {false, true},
                     QPageLayout::Portrait,
                     {500, 500, 1220, 980}},
        TOptionsCase{"NegativeOneBitBlackFirst",
                     TPictureKind::OneBitBlackFirst,
                     {false, true},
                     QPageLayout::Portrait,
                     {500, 500, 1220, 980}},
        TOptionsCase{"EverythingOneBit",
                     TPictureKind::OneBit,
                     {true, true, 950000, 1050000},
                     QPageLayout::Landscape,
                     {500 + 756, 500, 500, 500 + 456}}),
    [](const testing::TestParamInfo<TOptionsCase> &AInfo) { return AInfo.param.Name; });

// A rejected dialog leaves no file at all at the output path.
TEST_F(PrintToPdfFile, CancelWritesNothing) {
    FDialog.setNextAnswer(QDialog::Rejected);
    PrintBitmap(FDialog, MakeTestPicture(100, 100, TPictureKind::Rgb24), 600, 300);
    EXPECT_FALSE(QFile::exists(OutputFile()));
}

// Each fault is raised before anything is written: a bitmap dpi of 0 as EZeroDivide, a printer dpi
// of 0 and a null picture as EPrinter.
TEST_F(PrintToPdfFile, ErrorsBeforeTheJobWriteNothing) {
    const QImage Picture = MakeTestPicture(100, 100, TPictureKind::Rgb24);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, Picture, 600, 0), EZeroDivide);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, Picture, 0, 300), EPrinter);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, QImage(), 600, 300), EPrinter);
    EXPECT_FALSE(QFile::exists(OutputFile()));
    EXPECT_FALSE(TJobRunner::Running());
}

// Calls BeginDoc on the dialog's printer directly: a second BeginDoc while a job is open throws,
// and the open job still ends and writes its file.
TEST_F(PrintToPdfFile, ASecondJobWhilePrintingFails) {
    TPrinter &Printer = FDialog.Printer();
    Printer.BeginDoc(600);
    try {
        Printer.BeginDoc(600);
        ADD_FAILURE() << "no error";
    } catch (const EPrinter &Error) {
        EXPECT_STREQ(Error.what(), "Printing in progress");
    }
    Printer.EndDoc();
    EXPECT_FALSE(Printer.Printing());
    EXPECT_TRUE(QFile::exists(OutputFile()));
}

// Hidden and system entries and folders are listed too, so any leftover temporary file or folder
// shows; QDir sorts the names.
QStringList FilesIn(const QString &AFolder) {
    return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                   QDir::NoDotAndDotDot);
}

// Noise does not compress: its PDF is as large as its pixels.
const QImage &LargeNoise() {
    // Built on first use and shared by the tests that need a large PDF; 1000 x 700 RGB pixels are
    // about 2 MB, far above the 64 KiB file system below.
    static const QImage Picture = MakeTestPicture(1000, 700, TPictureKind::Rgb24);
    return Picture;
}

TEST_F(PrintToPdfFile, ATargetThatCannotBeWrittenIsReportedAndLeavesNothing) {
    struct TCase {
        const char *Name;
        QString Target;
        std::string Reason;
    };
    // A folder with the target's name, to be refused as "Is a directory".
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("folder.pdf"));
    const TCase Cases[] = {
        {"missing folder", FWorkDir.filePath("missing/print.pdf"), "No such file or directory"},
        {"a folder", FWorkDir.filePath("folder.pdf"), "Is a directory"},
        {"a device", "/dev/full", "Not a regular file"},
    };
    for (const TCase &Case : Cases) {
        Device().setOutputFileName(Case.Target);
        // Each message names the target and the system's reason, and the folder must still hold
        // only folder.pdf, so no temporary file is left beside the target.
        EXPECT_EQ(PrintError(FDialog, LargeNoise()),
                  "Unable to write to " + Case.Target.toStdString() + ": " + Case.Reason)
            << Case.Name;
        EXPECT_FALSE(TJobRunner::Running());
        EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"folder.pdf"}) << Case.Name;
    }
    // The folder that stood as a target is still a folder.
    EXPECT_TRUE(QFileInfo(FWorkDir.filePath("folder.pdf")).isDir());
}

// A 64 KiB file system fills up halfway through the PDF: the existing file of that name stays
// as it was and no partial file is left.
TEST_F(PrintToPdfFile, AFullFileSystemIsReportedAndKeepsTheExistingFile) {
    const QString Mount = FWorkDir.filePath("small");
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("small"));
    // Mounting needs root; without it the test is skipped with the system's reason.
    if (::mount("tavrel-test", QFile::encodeName(Mount).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a 64 KiB tmpfs as the full disk: "
                     << std::strerror(errno);
    const QString Target = QDir(Mount).filePath("board.pdf");
    {
        // The earlier file is written before the print, so there is something for a failed print
        // to keep.
        QFile Existing(Target);
        EXPECT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("%PDF-1.4 an earlier print\n");
    }
    Device().setOutputFileName(Target);
    const std::string Error = PrintError(FDialog, LargeNoise());
    // Listing and reading happen before unmounting, because after umount the path shows the empty
    // folder underneath.
    const QStringList Left = FilesIn(Mount);
    QByteArray Content;
    {
        QFile Existing(Target);
        if (Existing.open(QIODevice::ReadOnly))
            Content = Existing.readAll();
    }
    EXPECT_EQ(::umount(QFile::encodeName(Mount).constData()), 0) << std::strerror(errno);

    EXPECT_EQ(Error, "Unable to write to " + Target.toStdString() + ": No space left on device");
    // Only board.pdf remains: no partial or temporary file on the full file system.
    EXPECT_EQ(Left, QStringList{"board.pdf"});
    EXPECT_EQ(Content, "%PDF-1.4 an earlier print\n");
}

// Root writes anywhere, so a second user meets the read-only folder: a child process that
// runs as nobody begins the job there.
TEST_F(PrintToPdfFile, AReadOnlyFolderIsReportedBeforeTheJobBegins) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a second user";
    const QString Folder = FWorkDir.filePath("readonly");
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("readonly"));
    // The work folder is made 0755 so user 65534 can reach the folder inside it; readonly, also
    // 0755 and owned by root, lets that user read but not write.
    ASSERT_EQ(::chmod(QFile::encodeName(FWorkDir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0755), 0);
    const QString Target = QDir(Folder).filePath("board.pdf");
    Device().setOutputFileName(Target);

    // BeginDoc runs as user and group 65534 in a child process, and its error message, or "no
    // error", is what comes back.
    const auto Message = RunAsUser(65534, 65534, [&] {
        FDialog.Printer().BeginDoc(600);
        return std::string("no error");
    });
    EXPECT_EQ(Message, "Unable to write to " + Target.toStdString() + ": Permission denied");
    // Refused before anything was created in the folder.
    EXPECT_TRUE(FilesIn(Folder).isEmpty());
}

// A failed print of a complete picture leaves the earlier PDF alone; a good one replaces it.
TEST_F(PrintToPdfFile, ANewPrintReplacesTheFileOnlyWhenComplete) {
    {
        QFile Existing(OutputFile());
        ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("an earlier print");
    }
    EXPECT_EQ(PrintError(FDialog, MakeTestPicture(100, 100, TPictureKind::Rgb24)), "no error");
    // Only print.pdf is left and it ends with the PDF trailer, so the new print replaced the
    // earlier bytes entirely.
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
    QFile Printed(OutputFile());
    ASSERT_TRUE(Printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Printed.readAll().endsWith("%%EOF\n"));
}

// Escape cancels like the Cancel button; the dialog stays, saying so, until the job has ended.
TEST_F(PrintToPdfFile, CancelDuringALongPrintLeavesNothing) {
    {
        QFile Existing(OutputFile());
        ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("an earlier print");
    }
    // A button of another window, pressed while the job runs.
    QPushButton Other("Open");
    Other.show();
    int OtherClicks = 0;
    QObject::connect(&Other, &QPushButton::clicked, [&] { ++OtherClicks; });
    int TicksWhilePrinting = 0, TicksAfterCancel = 0;
    // A zero interval fires on every pass of the event loop, so the handler runs while the job
    // keeps the loop going.
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (!TJobRunner::Running())
            return;
        ++TicksWhilePrinting;
        // A click on another window while the job runs; OtherClicks must stay 0.
        QTest::mouseClick(&Other, Qt::LeftButton);
        // Ticks before the job's dialog is visible do nothing more.
        QDialog *Progress = JobDialog();
        if (!Progress || !Progress->isVisible())
            return;
        // The first tick with the dialog visible presses Escape; every later tick expects the
        // dialog still shown, its step reading "Cancelling...".
        if (TicksAfterCancel++ == 0)
            QTest::keyClick(Progress, Qt::Key_Escape);
        else
            EXPECT_EQ(JobStep(*Progress), "Cancelling...");
    });
    Ticker.start(0);
    // A 4000 x 3000 picture keeps the job running long enough to be cancelled; a cancel is still
    // reported as no error.
    EXPECT_EQ(PrintError(FDialog, MakeTestPicture(4000, 3000, TPictureKind::Rgb24)), "no error");
    Ticker.stop();
    EXPECT_GT(TicksWhilePrinting, 0) << "the event loop ran while printing";
    // More than one tick after Escape shows the dialog stayed after the key.
    EXPECT_GT(TicksAfterCancel, 1) << "the dialog went with Escape";
    EXPECT_EQ(OtherClicks, 0) << "the other window took input during the job";
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
    QFile Existing(OutputFile());
    ASSERT_TRUE(Existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(Existing.readAll(), "an earlier print");
}

// The window may change its picture and the printer's settings the moment the job has begun;
// the job prints what was chosen when it began.
TEST_F(PrintToPdfFile, TheJobPrintsItsOwnCopyOfThePictureAndSettings) {
    QImage Picture = MakeTestPicture(1200, 900, TPictureKind::Rgb24);
    // copy() makes a separate copy, so the fill below does not reach Original.
    const QImage Original = Picture.copy();
    const QString Other = FWorkDir.filePath("other.pdf");
    bool Changed = false;
    QTimer Ticker;
    // On the first tick while the job runs, once only: the picture turns black and the output file
    // and the page size change.
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (Changed || !TJobRunner::Running())
            return;
        Changed = true;
        Picture.fill(Qt::black);
        Device().setOutputFileName(Other);
        Device().setPageSize(QPageSize(QPageSize::A3));
    });
    Ticker.start(0);
    // The layout taken before the print is the one the job must keep using.
    const QPageLayout Layout = Device().pageLayout();
    EXPECT_EQ(PrintError(FDialog, Picture), "no error");
    Ticker.stop();
    ASSERT_TRUE(Changed);
    // The job kept its own output name: nothing was written under the name set during it.
    EXPECT_FALSE(QFile::exists(Other));
    // Checked against the picture and layout as they were when the job began.
    ExpectTrueScalePrint(OutputFile(), Original, 600, 300, Layout, FWorkDir.path());
}

// Below the finest resolution the page is true to scale; see
// PrinterDpiUpToTheFinestThatKeepsTheScale for the refusal above it.
TEST_F(PrintToPdfFile, TheFinestPrinterDpiPrintsAtTrueScale) {
    // 100 x 50 pixels at 100 dpi: one inch by half an inch, 500 device pixels from the corner.
    const QImage Picture = MakeTestPicture(100, 50, TPictureKind::Rgb24);
    FDialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(FDialog, Picture, MaxPrinterDpi, 100);
    constexpr int RenderDpi = 300;
    const QRect Printable = Device().pageLayout().paintRectPixels(RenderDpi);
    // The print rect starts 500 device pixels from the printable corner at MaxPrinterDpi; at 300
    // dpi that is 500 * 300 / MaxPrinterDpi, rounded.
    const int Offset = qRound(500.0 * RenderDpi / MaxPrinterDpi);
    // One inch by half an inch at 300 dpi is 300 by 150 pixels.
    ExpectPictureBoundingBox(
        OutputFile(), RenderDpi,
        QRect(Printable.topLeft() + QPoint(Offset, Offset), QSize(RenderDpi, RenderDpi / 2)),
        FWorkDir.path());
}

// A missing or unreadable file gives an empty array.
QByteArray Content(const QString &AFile) {
    QFile File(AFile);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// lstat reports a symbolic link itself, not its target, so link counts and modes are those of the
// named entry.
struct stat StatusOf(const QString &AFile) {
    struct stat Status {};
    EXPECT_EQ(::lstat(QFile::encodeName(AFile).constData(), &Status), 0);
    return Status;
}

// A complete PDF has the header at its start and the end-of-file marker with its newline at its
// end.
bool IsPdf(const QString &AFile) {
    const QByteArray Bytes = Content(AFile);
    return Bytes.startsWith("%PDF") && Bytes.endsWith("%%EOF\n");
}

// A PDF printed over a symbolic link goes to the link's target (also one that does not exist
// yet), over a file with a second name to both names, over a private file keeps it private;
// a name as long as a file name can be works too.
TEST_F(PrintToPdfFile, TakesTheTargetsPlaceKeepingLinksAndPermissions) {
    const QDir Dir(FWorkDir.path());
    // Each file starts with the same earlier content; the steps below give each its kind of name.
    const auto Write = [&](const QString &AName) {
        QFile File(Dir.filePath(AName));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("an earlier print");
    };
    Write("real.pdf");
    // The link's target is relative, resolved from the link's own folder.
    ASSERT_TRUE(QFile::link("real.pdf", Dir.filePath("link.pdf")));
    ASSERT_TRUE(Dir.mkdir("sub"));
    // sub/new.pdf does not exist yet, so this link dangles until the print creates the file.
    ASSERT_TRUE(QFile::link("sub/new.pdf", Dir.filePath("dangling.pdf")));
    Write("hard.pdf");
    // A second hard link gives hard.pdf a link count of 2.
    ASSERT_EQ(::link(QFile::encodeName(Dir.filePath("hard.pdf")).constData(),
                     QFile::encodeName(Dir.filePath("second-name.pdf")).constData()),
              0);
    Write("private.pdf");
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.filePath("private.pdf")).constData(), 0600), 0);
    // 251 characters plus ".pdf" make 255, Linux's NAME_MAX.
    const QString LongName = QString(251, 'n') + ".pdf";

    for (const QString &Name :
         QStringList{"link.pdf", "dangling.pdf", "hard.pdf", "private.pdf", LongName}) {
        Device().setOutputFileName(Dir.filePath(Name));
        // The name's length is printed on failure instead of the long name.
        EXPECT_EQ(PrintError(FDialog, MakeTestPicture(100, 100, TPictureKind::Rgb24)), "no error")
            << Name.size();
    }
    // The links are still links and their targets received the PDF.
    EXPECT_TRUE(QFileInfo(Dir.filePath("link.pdf")).isSymLink());
    EXPECT_TRUE(IsPdf(Dir.filePath("real.pdf")));
    EXPECT_TRUE(QFileInfo(Dir.filePath("dangling.pdf")).isSymLink());
    EXPECT_TRUE(IsPdf(Dir.filePath("sub/new.pdf")));
    EXPECT_TRUE(IsPdf(Dir.filePath("second-name.pdf")));
    // hard.pdf still has two names: the print went into the file both names share.
    EXPECT_EQ(StatusOf(Dir.filePath("hard.pdf")).st_nlink, 2u);
    EXPECT_EQ(StatusOf(Dir.filePath("private.pdf")).st_mode & 07777, 0600u);
    EXPECT_TRUE(IsPdf(Dir.filePath(LongName)));
    // No temporary file is left and nothing else was created.
    EXPECT_EQ(FilesIn(Dir.path()),
              (QStringList{"dangling.pdf", "hard.pdf", "link.pdf", LongName, "private.pdf",
                           "real.pdf", "second-name.pdf", "sub"}));
}

// A file without any write bit is read-only for every user, root too, as a settings file is.
TEST_F(PrintToPdfFile, AReadOnlyFileIsRefusedBeforeTheJobBegins) {
    {
        QFile Existing(OutputFile());
        ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("an earlier print");
    }
    // 0444 leaves no write bit for anyone.
    ASSERT_EQ(::chmod(QFile::encodeName(OutputFile()).constData(), 0444), 0);
    try {
        // BeginDoc must refuse with the read-only reason before anything is written.
        FDialog.Printer().BeginDoc(600);
        ADD_FAILURE() << "no error";
    } catch (const EPrinter &Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Unable to write to " + OutputFile().toStdString() + ": it is read-only");
    }
    // Not printing afterwards, the file unchanged and no temporary file beside it.
    EXPECT_FALSE(FDialog.Printer().Printing());
    EXPECT_EQ(Content(OutputFile()), "an earlier print");
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
}

// Another user in a shared sticky folder may write a file of the first user's that is open to
// all, but not replace it: the print is written into it in place and it stays the first
// user's; where even that cannot be done the refusal comes before the page is drawn. Their own
// private file stays private.
TEST_F(PrintToPdfFile, AnotherUserInAStickyFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become a second user";
    // Two user ids other than root, one owning the shared files and one printing.
    constexpr uid_t UserA = 61001, UserB = 61002;
    const QDir Dir(FWorkDir.path());
    // 01777 lets everyone write the folder, and the sticky bit lets only a file's owner or root
    // rename or delete a file in it.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 01777), 0);
    // Each file is created by root, then handed to AOwner with AMode.
    const auto Make = [&](const QString &AName, uid_t AOwner, mode_t AMode) {
        const QString Name = Dir.filePath(AName);
        QFile File(Name);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("an earlier print");
        File.close();
        EXPECT_EQ(::chown(QFile::encodeName(Name).constData(), AOwner, AOwner), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(Name).constData(), AMode), 0);
        return Name;
    };
    const QString Shared = Make("shared.pdf", UserA, 0666);
    const QString Large = Make("large.pdf", UserA, 0666);
    // One byte over MaxInPlaceSize: too large to be rewritten in place.
    ASSERT_TRUE(QFile::resize(Large, qint64(MaxInPlaceSize) + 1));
    const QString Own = Make("own.pdf", UserB, 0600);

    // All three prints run as UserB in one child process; the results are joined with "; " in
    // target order.
    const auto Result = RunAsUser(UserB, UserB, [&] {
        std::string Results;
        for (const QString &Target : QStringList{Shared, Large, Own}) {
            Device().setOutputFileName(Target);
            try {
                // BeginDoc then EndDoc with no page in between still writes a PDF.
                FDialog.Printer().BeginDoc(600);
                FDialog.Printer().EndDoc();
                Results += "printed; ";
            } catch (const EPrinter &Error) {
                Results += std::string(Error.what()) + "; ";
            }
        }
        return Results;
    });
    // The child's result must have come back at all.
    ASSERT_TRUE(Result);
    // Shared is printed, Large refused with both reasons and Own printed.
    EXPECT_EQ(*Result, "printed; Unable to write to " + Large.toStdString() +
                           ": it cannot be replaced (its folder lets only its owner replace it) "
                           "and is too large to rewrite in place; printed; ");
    EXPECT_TRUE(IsPdf(Shared));
    // Shared keeps UserA and mode 0666: it was written in place, not replaced.
    EXPECT_EQ(StatusOf(Shared).st_uid, UserA);
    EXPECT_EQ(StatusOf(Shared).st_mode & 07777, 0666u);
    EXPECT_TRUE(IsPdf(Own));
    // Own stays UserB's and 0600.
    EXPECT_EQ(StatusOf(Own).st_uid, UserB);
    EXPECT_EQ(StatusOf(Own).st_mode & 07777, 0600u);
    // No temporary file left in the sticky folder.
    EXPECT_EQ(FilesIn(Dir.path()), (QStringList{"large.pdf", "own.pdf", "shared.pdf"}));
}

} // namespace

namespace {

struct TArtworkCase {
    const char *Name;
    std::int32_t PrinterDpi;
    bool Mirror, Negative;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to show a parameter, so
// messages show the case's name instead of raw bytes.
void PrintTo(const TArtworkCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class PrintArtworkToPdfFile : public PrintToPdfFile {
protected:
    // Prints the artwork board as artwork with AOptions; gives its box on the paper.
    TPrintRect PrintArtwork(const QImage &APicture, std::int32_t APrinterDpi,
                            TPrintOptions AOptions) {
        // AOptions is taken by value, so forcing Artwork on does not change the caller's options.
        AOptions.Artwork = true;
        // The store hands out these options for any queue and accepts any save.
        FDialog.SetPrintOptionsStore([AOptions](const QString &) { return AOptions; },
                                     [](const QString &, const TPrintOptions &) { return true; });
        FDialog.SetArtwork(&APicture, {ArtworkCopper}, QString(), {});
        FDialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(FDialog, APicture, APrinterDpi, 1003);
        // The expected box: CalcPrintRect at the same dpis, the options applied for portrait, then
        // moved by the printable area's corner so it counts device pixels from the paper's corner.
        TPrintRect Rect =
            ApplyPrintOptions(CalcPrintRect(APicture.width(), APicture.height(), APrinterDpi, 1003),
                              AOptions, poPortrait);
        const QPoint Corner = PrintableLayout(Device()).paintRectPixels(APrinterDpi).topLeft();
        Rect.Left += Corner.x();
        Rect.Right += Corner.x();
        Rect.Top += Corner.y();
        Rect.Bottom += Corner.y();
        return Rect;
    }
};

class PrintArtworkCases : public PrintArtworkToPdfFile,
                          public testing::WithParamInterface<TArtworkCase> {};

// Copper black, everything else white, on the printer's own dots: no halftone, no speck.
TEST_P(PrintArtworkCases, EveryCopperDotBlackAndEveryOtherWhite) {
    const TArtworkCase &Case = GetParam();
    const QImage Board = MakeArtworkBoard();
    TPrintOptions Options;
    Options.Mirror = Case.Mirror;
    Options.Negative = Case.Negative;
    const TPrintRect Box = PrintArtwork(Board, Case.PrinterDpi, Options);
    ExpectArtworkPage(OutputFile(), Board, {ArtworkCopper}, Box, Case.PrinterDpi, Case.Negative,
                      FWorkDir.path());
}

// Three printer resolutions, 1200 with both a mirror and a negative.
INSTANTIATE_TEST_SUITE_P(Cases, PrintArtworkCases,
                         testing::Values(TArtworkCase{"At600", 600, false, false},
                                         TArtworkCase{"At1200MirroredNegative", 1200, true, true},
                                         TArtworkCase{"At300", 300, false, false}),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// Bars of one width print as the same number of dots on every row, and one dot more on each
// edge makes each bar two dots wider.
TEST_F(PrintArtworkToPdfFile, BarsKeepTheirWidthAndWidenByWholeDots) {
    const QImage Board = MakeArtworkBoard();
    const TPrintRect Box = PrintArtwork(Board, 600, TPrintOptions());
    const std::vector<std::vector<int>> Plain =
        ArtworkBarRuns(OutputFile(), Box, 600, FWorkDir.path());
    TPrintOptions Wider;
    Wider.WidthDots = 1;
    // The widened print goes to the same OutputFile; the plain print's box is used to find the
    // bars in both.
    PrintArtwork(Board, 600, Wider);
    const std::vector<std::vector<int>> Widened =
        ArtworkBarRuns(OutputFile(), Box, 600, FWorkDir.path());
    ASSERT_FALSE(Plain.empty());
    ASSERT_EQ(Plain.size(), Widened.size());
    int Fewest = 1000, Most = 0;
    for (std::size_t Row = 0; Row < Plain.size(); ++Row) {
        // Each row must cross all twelve bars in both prints.
        ASSERT_EQ(Plain[Row].size(), 12u) << "row " << Row;
        ASSERT_EQ(Widened[Row].size(), 12u) << "row " << Row;
        for (std::size_t Bar = 0; Bar < 12; ++Bar) {
            Fewest = std::min(Fewest, Plain[Row][Bar]);
            Most = std::max(Most, Plain[Row][Bar]);
            // One more dot on each edge adds two to every bar's run.
            EXPECT_EQ(Widened[Row][Bar], Plain[Row][Bar] + 2) << "row " << Row << ", bar " << Bar;
        }
    }
    // 0.25 mm at 600 dpi is 5.9 dots.
    EXPECT_GE(Fewest, 5);
    EXPECT_LE(Most, 7);
    // Bars of one width may differ by at most one dot across rows and bars.
    EXPECT_LE(Most - Fewest, 1);
}

// Without copper colours the artwork option prints the capture in colour, as before.
TEST_F(PrintArtworkToPdfFile, WithoutCopperPrintsInColour) {
    const QImage Board = MakeArtworkBoard();
    TPrintOptions Options;
    Options.Artwork = true;
    FDialog.SetPrintOptionsStore([Options](const QString &) { return Options; },
                                 [](const QString &, const TPrintOptions &) { return true; });
    // No copper colours are given, with "none" as the third argument.
    FDialog.SetArtwork(&Board, {}, "none", {});
    FDialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(FDialog, Board, 600, 1003);
    // Without copper the PDF holds the capture itself, in colour and without loss.
    ExpectEmbeddedPictureIdentical(OutputFile(), Board, FWorkDir.path());
}

} // namespace
