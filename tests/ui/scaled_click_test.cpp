// SPDX-License-Identifier: MIT
// Clicks on a desktop scaled to 125, 150, 175 and 200 %: each scale runs in a child process of its
// own, since Qt reads the scale factor once, when the application starts.

#include "tests/core/child_process.h"
#include "tests/ui/scaled_window.h"

#include <QMouseEvent>

#include <cmath>

namespace {

// In the child: for every device pixel across the picture, a press where the pointer stands on
// it must mark the column the window shows there; and the marker then shows pure red over it.
std::string CheckClicksAtScale(const char *AScale) {
    TScaledWindow Scaled("offscreen", AScale);
    if (!Scaled.Show())
        return "window not exposed";
    TForm2 &Form = *Scaled.Form;
    std::string &Failures = Scaled.Failures;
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
                         ScaleName);

} // namespace
