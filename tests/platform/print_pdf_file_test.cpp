// SPDX-License-Identifier: MIT
#include "print_error.h"
#include "print_output_check.h"
#include "test_application.h"
#include "tests/core/child_process.h"

#include "core/calibration.h"
#include "core/printing.h"
#include "platform/print_bitmap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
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

class TQtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        HideTheMachinesPrinters();
        FApplication = new QApplication(FArgc, FArgv);
    }
    void TearDown() override { delete FApplication; }

private:
    int FArgc = 1;
    char FName[16] = "print_pdf_file";
    char *FArgv[2] = {FName, nullptr};
    QApplication *FApplication = nullptr;
};

const auto *const QtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);

class PrintToPdfFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FWorkDir.isValid());
        Device().setOutputFormat(QPrinter::PdfFormat);
        Device().setOutputFileName(OutputFile());
    }
    QPrinter &Device() { return FDialog.Printer().Device(); }
    QString OutputFile() const { return FWorkDir.filePath("print.pdf"); }

    QTemporaryDir FWorkDir;
    TPrinterSetupDialog FDialog;
};

struct TOutputCase {
    const char *Name;
    int Width, Height;
    TPictureKind Kind;
    std::int32_t PrinterDpi, BitmapDpi;
};

class PrintToPdfFileOutput : public PrintToPdfFile,
                             public testing::WithParamInterface<TOutputCase> {};

TEST_P(PrintToPdfFileOutput, IsLosslessAndTrueScale) {
    const TOutputCase &Case = GetParam();
    const QImage Picture = MakeTestPicture(Case.Width, Case.Height, Case.Kind);
    FDialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(FDialog, Picture, Case.PrinterDpi, Case.BitmapDpi);
    EXPECT_FALSE(FDialog.Printer().Printing());

    ExpectTrueScalePrint(OutputFile(), Picture, Case.PrinterDpi, Case.BitmapDpi,
                         Device().pageLayout(), FWorkDir.path());
}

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
    PrintBitmap(FDialog, Picture, 600, 100);
    EXPECT_EQ(Loaded, std::vector<QString>{QString()}) << "the PDF file's options";
    ExpectPrintWithOptions(OutputFile(), Picture, Case.Box, 600, Case.Options,
                           Device().pageLayout(), FWorkDir.path());
}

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

TEST_F(PrintToPdfFile, CancelWritesNothing) {
    FDialog.setNextAnswer(QDialog::Rejected);
    PrintBitmap(FDialog, MakeTestPicture(100, 100, TPictureKind::Rgb24), 600, 300);
    EXPECT_FALSE(QFile::exists(OutputFile()));
}

TEST_F(PrintToPdfFile, ErrorsBeforeTheJobWriteNothing) {
    const QImage Picture = MakeTestPicture(100, 100, TPictureKind::Rgb24);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, Picture, 600, 0), EZeroDivide);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, Picture, 0, 300), EPrinter);
    FDialog.setNextAnswer(QDialog::Accepted);
    EXPECT_THROW(PrintBitmap(FDialog, QImage(), 600, 300), EPrinter);
    EXPECT_FALSE(QFile::exists(OutputFile()));
    EXPECT_FALSE(FDialog.Printer().Printing());
}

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

QStringList FilesIn(const QString &AFolder) {
    return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                   QDir::NoDotAndDotDot);
}

// Noise does not compress: its PDF is as large as its pixels.
const QImage &LargeNoise() {
    static const QImage Picture = MakeTestPicture(1000, 700, TPictureKind::Rgb24);
    return Picture;
}

TEST_F(PrintToPdfFile, ATargetThatCannotBeWrittenIsReportedAndLeavesNothing) {
    struct TCase {
        const char *Name;
        QString Target;
        std::string Reason;
    };
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("folder.pdf"));
    const TCase Cases[] = {
        {"missing folder", FWorkDir.filePath("missing/print.pdf"), "No such file or directory"},
        {"a folder", FWorkDir.filePath("folder.pdf"), "Is a directory"},
        {"a device", "/dev/full", "Not a regular file"},
    };
    for (const TCase &Case : Cases) {
        Device().setOutputFileName(Case.Target);
        EXPECT_EQ(PrintError(FDialog, LargeNoise()),
                  "Unable to write to " + Case.Target.toStdString() + ": " + Case.Reason)
            << Case.Name;
        EXPECT_FALSE(FDialog.Printer().Printing());
        EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"folder.pdf"}) << Case.Name;
    }
    EXPECT_TRUE(QFileInfo(FWorkDir.filePath("folder.pdf")).isDir());
}

// A 64 KiB file system fills up halfway through the PDF: the existing file of that name stays
// as it was and no partial file is left.
TEST_F(PrintToPdfFile, AFullFileSystemIsReportedAndKeepsTheExistingFile) {
    const QString Mount = FWorkDir.filePath("small");
    ASSERT_TRUE(QDir(FWorkDir.path()).mkdir("small"));
    if (::mount("tavrel-test", QFile::encodeName(Mount).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a 64 KiB tmpfs as the full disk: "
                     << std::strerror(errno);
    const QString Target = QDir(Mount).filePath("board.pdf");
    {
        QFile Existing(Target);
        EXPECT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("%PDF-1.4 an earlier print\n");
    }
    Device().setOutputFileName(Target);
    const std::string Error = PrintError(FDialog, LargeNoise());
    const QStringList Left = FilesIn(Mount);
    QByteArray Content;
    {
        QFile Existing(Target);
        if (Existing.open(QIODevice::ReadOnly))
            Content = Existing.readAll();
    }
    EXPECT_EQ(::umount(QFile::encodeName(Mount).constData()), 0) << std::strerror(errno);

    EXPECT_EQ(Error, "Unable to write to " + Target.toStdString() + ": No space left on device");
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
    ASSERT_EQ(::chmod(QFile::encodeName(FWorkDir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0755), 0);
    const QString Target = QDir(Folder).filePath("board.pdf");
    Device().setOutputFileName(Target);

    const auto Message = RunAsUser(65534, 65534, [&] {
        FDialog.Printer().BeginDoc(600);
        return std::string("no error");
    });
    EXPECT_EQ(Message, "Unable to write to " + Target.toStdString() + ": Permission denied");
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
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
    QFile Printed(OutputFile());
    ASSERT_TRUE(Printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Printed.readAll().endsWith("%%EOF\n"));
}

// Escape cancels like the Cancel button.
TEST_F(PrintToPdfFile, CancelDuringALongPrintLeavesNothing) {
    {
        QFile Existing(OutputFile());
        ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("an earlier print");
    }
    int TicksWhilePrinting = 0;
    QTimer Ticker;
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        if (!FDialog.Printer().Printing())
            return;
        ++TicksWhilePrinting;
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (auto *Progress = qobject_cast<QProgressDialog *>(Window))
                QTest::keyClick(Progress, Qt::Key_Escape);
    });
    Ticker.start(0);
    EXPECT_EQ(PrintError(FDialog, MakeTestPicture(4000, 3000, TPictureKind::Rgb24)), "no error");
    Ticker.stop();
    EXPECT_GT(TicksWhilePrinting, 0) << "the event loop ran while printing";
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
    QFile Existing(OutputFile());
    ASSERT_TRUE(Existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(Existing.readAll(), "an earlier print");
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
    const int Offset = qRound(500.0 * RenderDpi / MaxPrinterDpi);
    ExpectPictureBoundingBox(
        OutputFile(), RenderDpi,
        QRect(Printable.topLeft() + QPoint(Offset, Offset), QSize(RenderDpi, RenderDpi / 2)),
        FWorkDir.path());
}

} // namespace
