// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {
// Function-local statics are built on first use. An empty seam means a real message box is shown.
TApplication::TErrorReportSeam &ErrorReportSeam() {
    static TApplication::TErrorReportSeam Seam;
    return Seam;
}

TApplication::TErrorReportSeam &WarningSeam() {
    static TApplication::TErrorReportSeam Seam;
    return Seam;
}

// A QPointer turns null when its window is destroyed, so DialogParent then gives null rather than
// a dangling pointer.
QPointer<QWidget> &MainWindow() {
    static QPointer<QWidget> Window;
    return Window;
}
} // namespace

QString TApplication::Title() {
    return QStringLiteral("Tavrel");
}

void TApplication::setMainWindow(QWidget *AWindow) {
    MainWindow() = AWindow;
}

QWidget *TApplication::DialogParent() {
    if (QWidget *Dialog = QApplication::activeModalWidget())
        return Dialog;
    return MainWindow();
}

QString TApplication::ErrorReportText(const QString &AMessage) {
    // A period is added only when the last character sorts above '.'. So "Disk full" becomes "Disk
    // full.", while "Done." and "Failed!" stay as they are.
    if (!AMessage.isEmpty() && AMessage.back() > QChar(u'.'))
        return AMessage + u'.';
    return AMessage;
}

void TApplication::ShowMessage(QMessageBox::Icon AIcon, const TErrorReportSeam &ASeam,
                               const QString &AMessage) {
    const QString Text = ErrorReportText(AMessage);
    // A set seam receives the title and the finished text instead of a modal box, so nothing waits
    // on the user.
    if (ASeam) {
        ASeam(Title(), Text);
        return;
    }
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
