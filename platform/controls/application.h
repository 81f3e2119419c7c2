// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

#include <exception>
#include <functional>

// The application object's share of the program: its title and the report of an error
// that escapes an event handler.
class TApplication {
public:
    // "Tavrel", whatever the program file is called ("tavrel" once installed).
    static QString Title();

    // Message boxes and dialogs open centred on the dialog that is open, or else on this window.
    static void setMainWindow(QWidget *AWindow);
    static QWidget *DialogParent();

    // The message followed by "." when its last character's code is above that of ".".
    static QString ErrorReportText(const QString &AMessage);

    // The default error report: a modal message box with the error icon and one OK button,
    // captioned with the title, over DialogParent. The event loop goes on afterwards.
    static void ShowException(const QString &AMessage);

    // A modal message box with the warning icon and one OK button, captioned with the title:
    // something went otherwise than the user may think, but nothing failed.
    static void ShowWarning(const QString &AMessage);

    // Runs AHandler; an exception it throws ends it and goes to the error report, so none
    // ever reaches the Qt event loop.
    template <typename THandler> static void Guard(THandler &&AHandler) noexcept {
        try {
            AHandler();
        } catch (const std::exception &AError) {
            ShowException(QString::fromStdString(AError.what()));
        } catch (...) {
            ShowException(QStringLiteral("Unknown error"));
        }
    }

    // From now on SIGTERM and SIGINT make the application quit as if told to, with the status
    // a shell gives a program ended by that signal (128 + its number): a job running then is
    // stopped as by Cancel and leaves nothing behind. Call once, after the application object.
    static void QuitOnTerminationSignals();

    // For tests: the report goes to ASeam instead of a message box; an empty function
    // restores the message box.
    using TErrorReportSeam = std::function<void(const QString &ACaption, const QString &AText)>;
    static void setErrorReportSeam(TErrorReportSeam ASeam);
    // For tests: warnings go to ASeam instead of a message box.
    static void setWarningSeam(TErrorReportSeam ASeam);

private:
    // A message box of AIcon, captioned with the title and centred on the window it concerns,
    // or the report to ASeam where a test set one.
    static void ShowMessage(QMessageBox::Icon AIcon, const TErrorReportSeam &ASeam,
                            const QString &AMessage);
};
