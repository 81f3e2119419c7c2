// SPDX-License-Identifier: MIT
#pragma once

#include "core/settings_files.h"
#include "platform/controls/application.h"
#include "tests/platform/test_application.h"
#include "ui/uTavrel.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for the Qt types the window tests compare.
inline std::ostream &operator<<(std::ostream &AStream, const QString &AText) {
    return AStream << '"' << AText.toStdString() << '"';
}
inline void PrintTo(const QString &AText, std::ostream *AStream) {
    *AStream << AText;
}
inline void PrintTo(const QRect &ARect, std::ostream *AStream) {
    *AStream << ARect.x() << ", " << ARect.y() << ", " << ARect.width() << " x " << ARect.height();
}
inline void PrintTo(const QSize &ASize, std::ostream *AStream) {
    *AStream << ASize.width() << " x " << ASize.height();
}

// What the default error report would have shown.
struct TErrorReport {
    QString Caption;
    QString Text;
};

// Builds and shows the window with its program folder in a fresh temporary folder, and
// catches the error reports instead of showing message boxes. Every test must leave the
// settings files of the working and the build folder as it found them.
class TFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        FStrayFiles = StrayFiles();
        ASSERT_TRUE(FFolder.isValid());
        // An installed program's defaults come from here, not from the machine's /etc/xdg.
        FConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(TempPath(QStringLiteral("xdg"))));
        TApplication::setErrorReportSeam([this](const QString &ACaption, const QString &AText) {
            Reports.push_back({ACaption, AText});
        });
        CreateForm();
    }

    void TearDown() override {
        Form.reset();
        TApplication::setErrorReportSeam({});
        if (FConfigDirs.isNull())
            qunsetenv("XDG_CONFIG_DIRS");
        else
            qputenv("XDG_CONFIG_DIRS", FConfigDirs);
        EXPECT_TRUE(StrayFiles() == FStrayFiles)
            << "a settings file changed outside the test's temporary folder";
    }

    // Builds the window anew, e.g. after writing a program settings file; by default the
    // program lies in the temporary folder.
    void CreateForm(const QString &AExecutablePath = {}) {
        Form.reset();
        Form = std::make_unique<TForm2>(AExecutablePath.isEmpty() ? ExecutablePath()
                                                                  : AExecutablePath);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    // A path in the temporary folder.
    QString TempPath(const QString &AName) const { return FFolder.filePath(AName); }
    QString ExecutablePath() const { return TempPath(QStringLiteral("tavrel")); }
    QString ProgramSettingsPath() const {
        return QString::fromStdString(ProgramSettingsFileName(ExecutablePath().toStdString()));
    }

    static void WriteFile(const QString &APath, const QByteArray &AContent) {
        QFile File(APath);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(AContent);
    }

    // The next run of the open dialog confirms AFileName, or cancels.
    void AnswerOpenDialog(const QString &AFileName) {
        Form->OpenPictureDialog1->setNextFileName(AFileName);
    }
    void CancelOpenDialog() { Form->OpenPictureDialog1->setNextCancel(); }

    // Open BMP, with the dialog confirming APath.
    void Open(const QString &APath) {
        AnswerOpenDialog(APath);
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
    }

    // A reference typed into the dialog of Ctrl+R.
    void TypeReference(const QString &AText) {
        Form->ReferenceDialog->setNextText(AText);
        Form->TypeReferenceItem->trigger();
    }

    // A click on picture pixel APixel, or on the pixel nearest a point between pixels.
    void Click(QPoint APixel, Qt::KeyboardModifiers AKeys = {}) {
        QTest::mouseClick(Form->Image1, Qt::LeftButton, AKeys, APixel);
    }
    void Click(double AColumn, double ARow) {
        Click(QPoint(int(std::lround(AColumn)), int(std::lround(ARow))));
    }

    // The next print dialog is confirmed with "Print to File (PDF)" into APdf.
    QPrinter &ChoosePdfFile(const QString &APdf) {
        QPrinter &Device = Form->PrinterSetupDialog1->Printer().Device();
        Device.setOutputFormat(QPrinter::PdfFormat);
        Device.setOutputFileName(APdf);
        Form->PrinterSetupDialog1->setNextAnswer(QDialog::Accepted);
        return Device;
    }

    static QByteArray FileContent(const QString &APath) {
        QFile File(APath);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<TForm2> Form;
    std::vector<TErrorReport> Reports;

private:
    // The settings files a window could write in the working folder or beside the test
    // program, with their content.
    static std::map<QString, QByteArray> StrayFiles() {
        std::map<QString, QByteArray> Files;
        for (const QString &Folder : {QDir::currentPath(), QCoreApplication::applicationDirPath()})
            for (const char *Name : {"ini", "Tavrel.ini"}) {
                QFile File(QDir(Folder).filePath(QString::fromLatin1(Name)));
                if (File.open(QIODevice::ReadOnly))
                    Files[File.fileName()] = File.readAll();
            }
        return Files;
    }

    QTemporaryDir FFolder;
    QByteArray FConfigDirs;
    std::map<QString, QByteArray> FStrayFiles;
};
