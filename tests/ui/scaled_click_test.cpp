// SPDX-License-Identifier: MIT
// Clicks on a desktop scaled to 125, 150, 175 and 200 %: each scale runs in a child process of its
// own, since Qt reads the scale factor once, when the application starts.

#include "core/settings_files.h"
#include "platform/controls/application.h"
#include "tests/core/child_process.h"
#include "ui/uTavrel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Column c is drawn in a colour of its own, so the rendered window tells which column shows at
// each device pixel.
QImage ColumnPicture(int AWidth, int AHeight) {
    QImage Picture(AWidth, AHeight, QImage::Format_RGB32);
    for (int X = 0; X < AWidth; ++X)
        for (int Y = 0; Y < AHeight; ++Y)
            Picture.setPixel(X, Y, qRgb(X % 256, 255 - X / 256 * 50, 255));
    return Picture;
}

int ColumnOfColour(QRgb AColour) {
    return qRed(AColour) + (255 - qGreen(AColour)) / 50 * 256;
}

// In the child: for every device pixel across the picture, a press where the pointer stands on
// it must mark the column the window shows there; and the marker then shows pure red over it.
std::string CheckClicksAtScale(const char *AScale) {
    ::setenv("QT_SCALE_FACTOR", AScale, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int Argc = 1;
    char Name[] = "tavrel";
    char *Argv[] = {Name, nullptr};
    QApplication Application(Argc, Argv);
    QTemporaryDir Folder;
    std::string Failures;
    TApplication::setErrorReportSeam([&](const QString &, const QString &AText) {
        Failures += "report: " + AText.toStdString() + "\n";
    });
    TForm2 Form(Folder.filePath(QStringLiteral("tavrel")));
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form))
        return "window not exposed";
    Form.Image1->setPicture(ColumnPicture(300, 200));
    Form.Image1->resize(300, 200);
    Form.SetStage(1);
    const double Ratio = Form.devicePixelRatioF();
    const QImage Window = Form.grab().toImage();
    const QPoint Origin = Form.Image1->mapTo(&Form, QPoint(0, 0));
    const int Row = int((Origin.y() + 100) * Ratio);
    for (int Device = int(std::ceil((Origin.x() + 1) * Ratio)); Device < (Origin.x() + 120) * Ratio;
         ++Device) {
        const int Shown = ColumnOfColour(Window.pixel(Device, Row));
        Form.Button3Click(Form.SpeedButton3);
        // Where a pointer on this device pixel stands in the picture's own coordinates.
        const QPointF Local(Device / Ratio - Origin.x(), 100.0);
        QMouseEvent Press(QEvent::MouseButtonPress, Local, Form.Image1->mapToGlobal(Local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.Image1, &Press);
        if (Form.Calibration.FX1 != Shown)
            Failures += "device pixel " + std::to_string(Device) + " shows column " +
                        std::to_string(Shown) + ", the click marked " +
                        std::to_string(Form.Calibration.FX1) + "\n";
        const QImage Marked = Form.grab().toImage();
        bool Red = false;
        for (int X = 0; X < Marked.width() && !Red; ++X)
            Red = Marked.pixel(X, int((Origin.y() + 90) * Ratio)) == qRgb(255, 0, 0) &&
                  ColumnOfColour(Window.pixel(X, Row)) == Shown;
        if (!Red)
            Failures += "no pure red over column " + std::to_string(Shown) + "\n";
    }
    return Failures;
}

class ScaledClicks : public testing::TestWithParam<const char *> {};

TEST_P(ScaledClicks, MarkTheColumnDrawnUnderThePointer) {
    const std::optional<std::string> Failures =
        RunInChild([] { return CheckClicksAtScale(GetParam()); });
    ASSERT_TRUE(Failures) << "the child did not finish";
    EXPECT_EQ(*Failures, "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledClicks, testing::Values("1", "1.25", "1.5", "1.75", "2"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string("Percent") +
                                    std::to_string(int(std::atof(AInfo.param) * 100));
                         });

} // namespace
