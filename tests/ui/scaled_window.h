// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls/application.h"
#include "ui/uTavrel.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// Column c drawn in a colour of its own, so that what the screen shows tells which column lies
// under each of its pixels.
inline QImage ColumnPicture(int AWidth, int AHeight) {
    QImage Picture(AWidth, AHeight, QImage::Format_RGB32);
    for (int X = 0; X < AWidth; ++X)
        for (int Y = 0; Y < AHeight; ++Y)
            Picture.setPixel(X, Y, qRgb(X % 256, 255 - X / 256 * 50, 255));
    return Picture;
}

// The column a screen pixel of ColumnPicture shows; -1 where it shows something else.
inline int ColumnOfColour(QRgb AColour) {
    if (qBlue(AColour) != 255 || (255 - qGreen(AColour)) % 50 != 0)
        return -1;
    return qRed(AColour) + (255 - qGreen(AColour)) / 50 * 256;
}

// In a child process of its own, since Qt reads the scale factor once: the application on a
// desktop scaled by AScale, the window shown with a 300 x 200 ColumnPicture in the marking
// stage, and every error report written into Failures.
class TScaledWindow {
    int FArgc = 1;
    char FName[7] = "tavrel";
    char *FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApplication;
    QTemporaryDir FFolder;

public:
    TScaledWindow(const char *APlatform, const char *AScale) {
        ::setenv("QT_QPA_PLATFORM", APlatform, 1);
        ::setenv("QT_SCALE_FACTOR", AScale, 1);
        FApplication = std::make_unique<QApplication>(FArgc, FArgv);
        TApplication::setErrorReportSeam([this](const QString &, const QString &AText) {
            Failures += "report: " + AText.toStdString() + "\n";
        });
        Form = std::make_unique<TForm2>(FFolder.filePath(QStringLiteral("tavrel")));
    }
    ~TScaledWindow() { TApplication::setErrorReportSeam({}); }

    // Shows the window at AOrigin on the screen; false if it never showed.
    bool Show(QPoint AOrigin = {}) {
        Form->move(AOrigin);
        Form->show();
        if (!QTest::qWaitForWindowExposed(Form.get()))
            return false;
        Form->Image1->setPicture(ColumnPicture(300, 200));
        Form->Image1->resize(300, 200);
        Form->SetStage(1);
        return true;
    }

    std::string Failures;
    std::unique_ptr<TForm2> Form;
};

// The scales a desktop is set to, named by percent in the tests' names.
inline std::string ScaleName(const testing::TestParamInfo<const char *> &AInfo) {
    return "Percent" + std::to_string(int(std::atof(AInfo.param) * 100));
}
