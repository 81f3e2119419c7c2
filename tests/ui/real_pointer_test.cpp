// SPDX-License-Identifier: MIT
// Clicks through a real X server and a real pointer on desktops scaled to 125, 150, 175 and
// 200 %: Xvfb shows the window, xdotool moves the pointer and presses the button through XTest,
// and the X server's own picture of the screen tells which column each screen pixel shows.
// Each scale runs in a child process of its own, since Qt reads the scale factor once.

#include "tests/core/child_process.h"
#include "tests/ui/scaled_window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// An X server of our own on a free display, ended with the test.
class TXvfb {
public:
    TXvfb() {
        int Pipe[2];
        if (::pipe(Pipe) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(Pipe[0]);
            const std::string Fd = std::to_string(Pipe[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(Pipe[1]);
        std::string Number;
        char Char;
        while (FPid > 0 && ::read(Pipe[0], &Char, 1) == 1 && Char != '\n')
            Number += Char;
        ::close(Pipe[0]);
        if (!Number.empty())
            FDisplay = ":" + Number;
    }
    ~TXvfb() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    const std::string &Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

xcb_connection_t *Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// What the X server shows on the screen, in its own pixels.
QImage ScreenShot() {
    xcb_connection_t *X = Connection();
    const xcb_screen_t *Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> Reply(
        xcb_get_image_reply(X,
                            xcb_get_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Screen->root, 0, 0,
                                          Screen->width_in_pixels, Screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    if (!Reply)
        return {};
    return QImage(xcb_get_image_data(Reply.get()), Screen->width_in_pixels,
                  Screen->height_in_pixels, QImage::Format_RGB32)
        .copy();
}

// Where a window's top-left corner lies on the screen, in the X server's pixels.
QPoint ScreenOrigin(const QWidget &AWindow) {
    xcb_connection_t *X = Connection();
    const xcb_screen_t *Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> Reply(
        xcb_translate_coordinates_reply(
            X, xcb_translate_coordinates(X, xcb_window_t(AWindow.winId()), Screen->root, 0, 0),
            nullptr),
        &std::free);
    return Reply ? QPoint(Reply->dst_x, Reply->dst_y) : QPoint();
}

// A press through XTest at a screen pixel, with Shift held or not; true once the window has it.
bool PressAt(TForm2 &AForm, QPoint AScreen, bool AShift) {
    QStringList Arguments;
    if (AShift)
        Arguments << QStringLiteral("keydown") << QStringLiteral("shift");
    // The X server takes the move before the press: both come through XTest in order.
    Arguments << QStringLiteral("mousemove") << QString::number(AScreen.x())
              << QString::number(AScreen.y()) << QStringLiteral("click") << QStringLiteral("1");
    if (AShift)
        Arguments << QStringLiteral("keyup") << QStringLiteral("shift");
    if (QProcess::execute(QStringLiteral("xdotool"), Arguments) != 0)
        return false;
    // Only waits for the event to come; nothing depends on how long it takes.
    QElapsedTimer Waited;
    Waited.start();
    while (AForm.Calibration.FX1 == 0 && Waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return AForm.Calibration.FX1 != 0;
}

// In the child: every screen pixel across the first columns of the picture, pressed plainly and
// with Shift, must mark the column the screen shows there.
std::string CheckRealClicksAtScale(const std::string &ADisplay, const char *AScale) {
    ::setenv("DISPLAY", ADisplay.c_str(), 1);
    TScaledWindow Scaled("xcb", AScale);
    TForm2 &Form = *Scaled.Form;
    std::string &Failures = Scaled.Failures;
    Form.Timer2->setEnabled(false); // no hint balloon over the picture
    if (!Scaled.Show())
        return "window not exposed";
    Form.Button3Click(Form.SpeedButton3);
    QTest::qWait(300);
    const double Ratio = Form.devicePixelRatioF();
    const QImage Screen = ScreenShot();
    if (Screen.isNull())
        return "no picture of the screen";
    const QPoint Window = ScreenOrigin(Form);
    const QPoint Picture = Form.Image1->mapTo(&Form, QPoint(0, 0));
    const int Row = Window.y() + int((Picture.y() + 150) * Ratio);
    int Checked = 0;
    for (int Device = int(std::ceil((Picture.x() + 1) * Ratio));
         Device < (Picture.x() + 40) * Ratio; ++Device) {
        const QPoint At(Window.x() + Device, Row);
        const int Shown = ColumnOfColour(Screen.pixel(At));
        if (Shown < 0)
            return "screen pixel " + std::to_string(At.x()) + " shows no picture";
        for (const bool Shift : {false, true}) {
            Form.Button3Click(Form.SpeedButton3);
            if (!PressAt(Form, At, Shift))
                return "the press at screen pixel " + std::to_string(At.x()) + " never came";
            ++Checked;
            if (Form.Calibration.FX1 != Shown)
                Failures += std::string(Shift ? "Shift+click" : "click") + " on screen pixel " +
                            std::to_string(At.x()) + " showing column " + std::to_string(Shown) +
                            " marked " + std::to_string(Form.Calibration.FX1) + "\n";
        }
    }
    if (Checked == 0)
        return "no screen pixel checked";
    return Failures;
}

class RealPointer : public testing::TestWithParam<const char *> {};

TEST_P(RealPointer, MarksTheColumnTheScreenShowsUnderIt) {
    for (const char *Program : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty()) {
            GTEST_SKIP() << Program << " is not installed (Debian: xvfb, xdotool)";
        }
    }
    const TXvfb Server;
    ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
    const std::optional<std::string> Failures =
        RunInChild([&] { return CheckRealClicksAtScale(Server.Display(), GetParam()); });
    ASSERT_TRUE(Failures) << "the child did not finish";
    EXPECT_EQ(*Failures, "");
}

INSTANTIATE_TEST_SUITE_P(Scales, RealPointer, testing::Values("1.25", "1.5", "1.75", "2"),
                         ScaleName);

} // namespace
