// SPDX-License-Identifier: MIT
#include "platform/pictures/open_picture_dialog.h"
#include "platform/pictures/picture_preview.h"
#include "tests/platform/one_cpu_pool.h"
#include "tests/platform/test_application.h"
#include "tools/bmp_writer.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// TOpenPictureDialog::Filters is read in its own order, so comparing whole vectors checks the
// order as well as the text. Shown is the label the dialog lists, with its patterns joined by
// semicolons. Patterns holds the same globs separated by spaces.
TEST(OpenPictureDialog, OffersThePictureFiltersInOrder) {
    std::vector<std::string> Shown, Listed;
    for (const auto &Filter : TOpenPictureDialog::Filters) {
        Shown.push_back(Filter.Shown);
        Listed.push_back(Filter.Patterns);
    }
    EXPECT_EQ(Shown, std::vector<std::string>(
                         {"All (*.bmp;*.png)", "Bitmaps (*.bmp)", "PNG images (*.png)"}));
    EXPECT_EQ(Listed, std::vector<std::string>({"*.bmp *.png", "*.bmp", "*.png"}));
}

// Each setNext call decides only the Execute that follows it. The later tests show the real dialog
// on the Execute after such a call.
TEST(OpenPictureDialog, ConfirmationSetsTheFullPathAndCancelKeepsIt) {
    TestApplication();
    TOpenPictureDialog Dialog;
    Dialog.setNextCancel();
    // A cancel on a new dialog leaves FileName as the empty QString.
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName(), QString());

    QTemporaryDir Folder;
    const QString Path = Folder.filePath(QStringLiteral("board.bmp"));
    Dialog.setNextFileName(Path);
    EXPECT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName(), Path);

    // A cancel after a confirmation keeps the confirmed path instead of clearing it.
    Dialog.setNextCancel();
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName(), Path);

    // A relative name becomes a full path; a name of no existing file is accepted.
    Dialog.setNextFileName(QStringLiteral("missing.bmp"));
    // The relative name is resolved against the process's current directory, so the expected path
    // is built from QDir::current() and not from the temporary folder.
    EXPECT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName(), QDir::current().absoluteFilePath(QStringLiteral("missing.bmp")));
}

// Waits until the preview shows what it was asked for last.
void WaitUntilShown(const QSignalSpy &AShown) {
    // qWaitFor processes events while it polls, so the shown signal can arrive from background
    // reading. The 60 s bound turns a hang into a failure. An ASSERT in a helper returns only from
    // the helper, so the calling test goes on after a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AShown.isEmpty(); }, 60'000));
}

// What previews is what opens: a PNG named .bmp shows nothing, as it does not open.
TEST(PicturePreview, ShowsTheSizeOfWhatOpensOrNone) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Bitmap = Folder.filePath(QStringLiteral("board.bmp"));
    // 300 x 75 has a width and height that differ, so a swapped caption would show.
    QImage Picture(300, 75, QImage::Format_RGB888);
    Picture.fill(Qt::green);
    ASSERT_TRUE(Picture.save(Bitmap, "BMP"));
    // PNG bytes under a .bmp name: the case below checks that the content decides, not the
    // extension.
    const QString Png = Folder.filePath(QStringLiteral("photo.bmp"));
    ASSERT_TRUE(Picture.save(Png, "PNG"));
    const QString Metafile = Folder.filePath(QStringLiteral("drawing.wmf"));
    // An empty file whose extension is outside the dialog's filters.
    QFile(Metafile).open(QIODevice::WriteOnly);
    const QString Text = Folder.filePath(QStringLiteral("notes.bmp"));
    {
        QFile File(Text);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("not a picture");
    }

    // The caption of a preview with nothing shown is "Picture:". When a picture opens, it becomes
    // the size in parentheses, as the cases below expect.
    TPicturePreview Preview;
    EXPECT_EQ(Preview.caption(), QStringLiteral("Picture:"));
    const struct {
        QString File;
        const char *Caption;
        QSize Shown;
    } Cases[] = {
        {Bitmap, " (300x75)", QSize(300, 75)},
        // A PNG opens whatever its name, so it previews too.
        {Png, " (300x75)", QSize(300, 75)},
        {Text, "Picture:", QSize()},
        {Metafile, "Picture:", QSize()},
        {QString(), "Picture:", QSize()},
    };
    // A new spy for each case makes the wait succeed only on this case's shown signal, not on one
    // left over from an earlier case.
    for (const auto &Case : Cases) {
        QSignalSpy Shown(&Preview, &TPicturePreview::shown);
        Preview.showFile(Case.File);
        WaitUntilShown(Shown);
        EXPECT_EQ(Preview.caption(), QString::fromLatin1(Case.Caption)) << Case.File.toStdString();
        // A file that does not open leaves an empty picture of size 0 x 0. The table marks that
        // case with an invalid QSize, which is mapped to 0 x 0 here.
        EXPECT_EQ(Preview.picture().size(), Case.Shown.isValid() ? Case.Shown : QSize(0, 0));
    }
}

// A large capture previews as a sample of every third row and column; the caption keeps its
// whole size.
TEST(PicturePreview, ALargeCaptureShowsAsASample) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Bitmap = Folder.filePath(QStringLiteral("large.bmp"));
    // The header claims 3000 x 2000 at eight bits with RLE8 and a two-colour palette. The only RLE
    // data is the end-of-bitmap code, so the file is tiny while it claims six megapixels.
    bmp::THeader Header;
    Header.Width = 3000;
    Header.Height = 2000;
    Header.BitCount = 8;
    Header.Compression = bmp::cmRle8;
    Header.Palette = {0x000000, 0xFFFFFF};
    QFile File(Bitmap);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    const std::string Data = bmp::EncodeFile(Header, bmp::EncodeRle(8, {bmp::EndOfBitmap()}));
    File.write(Data.data(), static_cast<qint64>(Data.size()));
    File.close();

    TPicturePreview Preview;
    QSignalSpy Shown(&Preview, &TPicturePreview::shown);
    Preview.showFile(Bitmap);
    WaitUntilShown(Shown);
    EXPECT_EQ(Preview.caption(), QStringLiteral(" (3000x2000)"));
    // Every third row and column: columns 0, 3, …, 2997 make 1000, and rows 0, 3, …, 1999 make
    // 667. The caption above keeps the whole 3000 x 2000.
    EXPECT_EQ(Preview.picture().size(), QSize(1000, 667));
}

// The window's own drawing waits for Qt's global pool; a preview never waits for it, so on one
// CPU a busy global pool (here for 20 s at most) delays no preview.
TEST(PicturePreview, DoesNotWaitForQtsGlobalPool) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Bitmap = Folder.filePath(QStringLiteral("board.bmp"));
    QImage Picture(30, 20, QImage::Format_RGB888);
    Picture.fill(Qt::green);
    ASSERT_TRUE(Picture.save(Bitmap, "BMP"));
    // OneCpu limits Qt's global pool to one thread, and Occupy holds that thread for up to 20 s.
    // That is longer than the 10 s wait below, so a preview queued on that pool would miss it. The
    // destructor at the end of the test frees the thread and restores the pool.
    TOneCpuGlobalPool OneCpu;
    OneCpu.Occupy(std::chrono::seconds(20));
    TPicturePreview Preview;
    QSignalSpy Shown(&Preview, &TPicturePreview::shown);
    Preview.showFile(Bitmap);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shown.isEmpty(); }, 10'000));
    EXPECT_EQ(Preview.caption(), QStringLiteral(" (30x20)"));
}

// Selecting a named pipe returns at once and shows nothing; a later selection replaces an
// earlier one still being read.
TEST(PicturePreview, APipeReturnsAtOnceAndTheLastSelectionWins) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Pipe = Folder.filePath(QStringLiteral("pipe.bmp"));
    // mkfifo makes a named pipe with no writer. Opening it for reading would block, so the preview
    // must answer without waiting for data from it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    const QString Bitmap = Folder.filePath(QStringLiteral("board.bmp"));
    QImage Picture(30, 20, QImage::Format_Indexed8);
    Picture.setColorTable({qRgb(0, 0, 0)});
    Picture.fill(0);
    ASSERT_TRUE(Picture.save(Bitmap, "BMP"));

    TPicturePreview Preview;
    QSignalSpy Shown(&Preview, &TPicturePreview::shown);
    Preview.showFile(Pipe);
    // The shown signal still comes for the pipe, and the caption stays the one for no picture.
    WaitUntilShown(Shown);
    EXPECT_EQ(Preview.caption(), QStringLiteral("Picture:"));

    Shown.clear();
    // Three requests in a row, with the pipe in the middle and the bitmap last. Only the last
    // request may produce a shown signal.
    Preview.showFile(Bitmap);
    Preview.showFile(Pipe);
    Preview.showFile(Bitmap);
    WaitUntilShown(Shown);
    // After all background readings end, processEvents delivers any shown signal still queued. A
    // count of exactly one then proves that the earlier requests emitted none.
    ASSERT_TRUE(TPicturePreview::waitForReadings(60'000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown.count(), 1);
    EXPECT_EQ(Preview.caption(), QStringLiteral(" (30x20)"));
}

} // namespace

namespace {

// Runs ACheck on the modal dialog once it shows, then cancels it.
template <typename TCheck> void WhileModal(TCheck ACheck) {
    // A zero-delay timer fires once the event loop runs, which happens inside the modal dialog's
    // own loop that Execute starts. So activeModalWidget is the dialog, and closing it cancels,
    // which makes Execute return false.
    QTimer::singleShot(0, [ACheck] {
        QWidget *Dialog = QApplication::activeModalWidget();
        ASSERT_NE(Dialog, nullptr);
        ACheck(Dialog);
        Dialog->close();
    });
}

TEST(OpenPictureDialog, ShowsTheFiltersAndAPreviewAndKeepsTheNameOnCancel) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Path = Folder.filePath(QStringLiteral("board.bmp"));
    QImage Picture(300, 75, QImage::Format_RGB888);
    Picture.fill(Qt::darkGreen);
    ASSERT_TRUE(Picture.save(Path, "BMP"));
    TOpenPictureDialog Dialog;
    // This scripted confirmation sets FileName to Path, so the dialog shown by the next Execute
    // starts on that file.
    Dialog.setNextFileName(Path);
    ASSERT_TRUE(Dialog.Execute());

    QStringList Shown;
    QString StartName;
    QString PreviewCaption;
    WhileModal([&](QWidget *AModal) {
        auto *FileDialog = qobject_cast<QFileDialog *>(AModal);
        ASSERT_NE(FileDialog, nullptr);
        // These object names belong to the children of Qt's widget-based QFileDialog. The lookups
        // fail if the dialog is built some other way.
        const auto *Types = FileDialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(Types, nullptr);
        for (int Index = 0; Index < Types->count(); ++Index)
            Shown << Types->itemText(Index);
        const auto *Name = FileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Name, nullptr);
        // The name field starts with the file name alone, not the full path, as the expectation
        // below shows.
        StartName = Name->text();
        const auto *Preview = FileDialog->findChild<TPicturePreview *>();
        ASSERT_NE(Preview, nullptr);
        // Read in the background: the dialog shows before the preview does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Preview->caption() != "Picture:"; }, 60'000));
        PreviewCaption = Preview->caption();
        // A maximum width above the minimum means that the dialog can still be resized
        // horizontally.
        EXPECT_GT(FileDialog->maximumWidth(), FileDialog->minimumWidth());
    });
    // No setNext call is pending, so this Execute shows the real dialog. WhileModal closes it, and
    // FileName keeps Path.
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Shown, QStringList({"All (*.bmp;*.png)", "Bitmaps (*.bmp)", "PNG images (*.png)"}));
    EXPECT_EQ(StartName, QStringLiteral("board.bmp"));
    EXPECT_EQ(PreviewCaption, QStringLiteral(" (300x75)"));
    EXPECT_EQ(Dialog.FileName(), Path);
}

} // namespace

namespace {

// Every file's size shows whole in the detail view: Qt's own column is too narrow for
// "26.52 KiB" and cuts it to "26....KiB".
TEST(OpenPictureDialog, ShowsEveryFileSizeWhole) {
    TestApplication();
    QTemporaryDir Folder;
    const struct {
        const char *Name;
        qint64 Size;
    } Files[] = {{"board.bmp", 27'160}, {"large.bmp", 1'073'000'000}, {"tiny.png", 9}};
    for (const auto &File : Files) {
        QFile Written(Folder.filePath(QString::fromLatin1(File.Name)));
        // Sparse: the size is what the dialog shows, not what the disk holds.
        ASSERT_TRUE(Written.open(QIODevice::WriteOnly) && Written.resize(File.Size));
    }
    TOpenPictureDialog Dialog;
    Dialog.setNextFileName(Folder.filePath(QStringLiteral("board.bmp")));
    ASSERT_TRUE(Dialog.Execute());

    QStringList Cut;
    WhileModal([&](QWidget *AModal) {
        auto *Details = AModal->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(Details, nullptr);
        const QAbstractItemModel *Model = Details->model();
        // The file system model fills the size column (column 1) after the rows appear. This check
        // counts rows with a non-empty size and is true once all three files have one.
        const auto SizesShown = [&] {
            int Shown = 0;
            for (int Row = 0; Row < Model->rowCount(Details->rootIndex()); ++Row)
                Shown += !Model->index(Row, 1, Details->rootIndex()).data().toString().isEmpty();
            return Shown == int(std::size(Files));
        };
        ASSERT_TRUE(QTest::qWaitFor(SizesShown, 60'000));
        // Events are processed once more so that any pending resize of the header section is
        // applied before its width is read.
        QCoreApplication::processEvents();
        const int Width = Details->header()->sectionSize(1);
        for (int Row = 0; Row < Model->rowCount(Details->rootIndex()); ++Row) {
            const QModelIndex Size = Model->index(Row, 1, Details->rootIndex());
            // sizeHintForIndex is the width the delegate needs for the whole text. A hint wider
            // than the section means the text would be elided.
            if (Details->sizeHintForIndex(Size).width() > Width)
                Cut << Size.data().toString();
        }
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(Cut.isEmpty()) << Cut.join(", ").toStdString();
}

// The dialog starting on a named pipe typed last time shows, and shows no picture.
TEST(OpenPictureDialog, StartsOnARememberedPipeWithoutWaiting) {
    TestApplication();
    QTemporaryDir Folder;
    const QString Pipe = Folder.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    TOpenPictureDialog Dialog;
    // Confirming the pipe's path makes the next Execute start with the pipe selected, which the
    // preview then tries to read.
    Dialog.setNextFileName(Pipe);
    ASSERT_TRUE(Dialog.Execute());

    QString PreviewCaption;
    WhileModal([&](QWidget *AModal) {
        const auto *Preview = AModal->findChild<TPicturePreview *>();
        ASSERT_NE(Preview, nullptr);
        // After every background reading has ended and its signals have been processed, the
        // caption is final and not one taken before the pipe was tried.
        ASSERT_TRUE(TPicturePreview::waitForReadings(60'000));
        QCoreApplication::processEvents();
        PreviewCaption = Preview->caption();
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(PreviewCaption, QStringLiteral("Picture:"));
}

} // namespace
