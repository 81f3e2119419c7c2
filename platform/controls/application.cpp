// SPDX-License-Identifier: MIT
#include "platform/controls/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Each seam is a function-local static, so it is built on its first call, whatever order the
// program's other statics are set up in.
TApplication::TErrorReportSeam &ErrorReportSeam() {
    static TApplication::TErrorReportSeam Seam;
    return Seam;
}

TApplication::TErrorReportSeam &WarningSeam() {
    static TApplication::TErrorReportSeam Seam;
    return Seam;
}

// QPointer turns null once the window is destroyed, so DialogParent then gives no parent instead
// of a dangling widget.
QPointer<QWidget> &MainWindow() {
    static QPointer<QWidget> Window;
    return Window;
}

// The write end of the pipe that carries a termination signal to the event loop.
int SignalPipe = -1;

// Only what is safe in a signal handler: one write, errno kept.
void OnTerminationSignal(int ASignal) {
    const int Saved = errno;
    // Only the low eight bits of the signal number travel through the pipe; SIGTERM and SIGINT
    // both fit.
    const auto Byte = static_cast<unsigned char>(ASignal);
    // The pipe is non-blocking, so when it is full the byte is dropped and the handler never
    // waits.
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe, &Byte, 1);
    errno = Saved;
}
} // namespace

QString TApplication::Title() {
    return QStringLiteral("Tavrel");
}

void TApplication::setMainWindow(QWidget *AWindow) {
    MainWindow() = AWindow;
}

QWidget *TApplication::DialogParent() {
    // A modal dialog that is open takes precedence, so a report raised from inside it stacks over
    // that dialog and not over the main window.
    if (QWidget *Dialog = QApplication::activeModalWidget())
        return Dialog;
    return MainWindow();
}

QString TApplication::ErrorReportText(const QString &AMessage) {
    // Characters at or below "." end the text as it is: "File not found" gains a ".", "Done.",
    // "Why?" and "Stop!" keep theirs; "Error 5" gains one, digits being above "."; an empty
    // message stays empty.
    if (!AMessage.isEmpty() && AMessage.back() > QChar(u'.'))
        return AMessage + u'.';
    return AMessage;
}

void TApplication::ShowMessage(QMessageBox::Icon AIcon, const TErrorReportSeam &ASeam,
                               const QString &AMessage) {
    const QString Text = ErrorReportText(AMessage);
    // With a seam set, the caption and the finished text go to it, so a test never blocks in the
    // box's exec.
    if (ASeam) {
        ASeam(Title(), Text);
        return;
    }
    // exec runs a nested event loop until OK is pressed or the box is closed.
    QMessageBox Box(AIcon, Title(), Text, QMessageBox::Ok, DialogParent());
    Box.exec();
}

void TApplication::ShowException(const QString &AMessage) {
    ShowMessage(QMessageBox::Critical, ErrorReportSeam(), AMessage);
}

void TApplication::setErrorReportSeam(TErrorReportSeam ASeam) {
    ErrorReportSeam() = std::move(ASeam);
}

void TApplication::ShowWarning(const QString &AMessage) {
    ShowMessage(QMessageBox::Warning, WarningSeam(), AMessage);
}

void TApplication::setWarningSeam(TErrorReportSeam ASeam) {
    WarningSeam() = std::move(ASeam);
}

void TApplication::QuitOnTerminationSignals() {
    int Ends[2];
    // A second call returns at once since SignalPipe is already set; if the pipe cannot be made,
    // no handler is installed and both signals keep their default action.
    if (SignalPipe >= 0 || ::pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    SignalPipe = Ends[1];
    // The notifier is owned by qApp, so the application object must already exist; it turns each
    // byte the handler writes into a callback on the event loop.
    auto *Notifier = new QSocketNotifier(Ends[0], QSocketNotifier::Read, qApp);
    QObject::connect(Notifier, &QSocketNotifier::activated, qApp, [Read = Ends[0]] {
        unsigned char Signal = 0;
        if (::read(Read, &Signal, 1) == 1)
            QCoreApplication::exit(128 + Signal);
    });
    struct sigaction Action {};
    Action.sa_handler = OnTerminationSignal;
    sigemptyset(&Action.sa_mask);
    // SA_RESTART makes a system call that the signal interrupts resume instead of failing with
    // EINTR.
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGTERM, SIGINT})
        ::sigaction(Signal, &Action, nullptr);
}
