// SPDX-License-Identifier: MIT
#include "platform/print_job_runner.h"

#include "platform/application.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

// How long a job may run, with input held back and no dialog shown, before the progress dialog
// appears.
constexpr int ProgressDelayMs = 500;

} // namespace

TPrintJobRunner::TPrintJobRunner(QWidget *AWindow, const QString &ADestination)
    : FWindow(AWindow), FDestination(ADestination) {}

void TPrintJobRunner::SetStep(TStep AStep) {
    // Emitted on the job's thread. The connection made in Run runs its handler on the dialog's
    // thread, so the label is only ever set there.
    emit StepChanged(AStep == psPreparing ? tr("Preparing the page")
                                          : tr("Sending to %1").arg(FDestination));
}

void TPrintJobRunner::Run(const std::function<void(TPrintJobRunner &ARunner)> &AJob) {
    // A range of 0 to 0 shows a busy indicator. Auto reset and auto close are off, so the dialog
    // leaves only when Run returns.
    QProgressDialog Progress(tr("Preparing the page"), tr("Cancel"), 0, 0, FWindow);
    Progress.setWindowTitle(TApplication::Title());
    Progress.setWindowModality(Qt::ApplicationModal);
    Progress.setMinimumDuration(0);
    Progress.setAutoReset(false);
    Progress.setAutoClose(false);
    // Cancel is a request: the dialog stays until the running step returns.
    disconnect(&Progress, &QProgressDialog::canceled, &Progress, &QProgressDialog::cancel);
    const auto Cancel = [this, &Progress] {
        FCancelled = true;
        Progress.setLabelText(tr("Cancelling"));
    };
    connect(&Progress, &QProgressDialog::canceled, &Progress, Cancel);
    // Escape closes a dialog; this one cancels and stays.
    connect(&Progress, &QDialog::rejected, &Progress, [Cancel, &Progress] {
        Cancel();
        Progress.show();
    });
    // After Cancel the label keeps saying Cancelling, whatever step the job reports next.
    connect(this, &TPrintJobRunner::StepChanged, &Progress,
            [this, &Progress](const QString &AText) {
                if (!FCancelled)
                    Progress.setLabelText(AText);
            });
    Progress.hide();

    QEventLoop Loop;
    std::exception_ptr Error;
    std::atomic<bool> Ended{false};
    // The worker catches every exception, so none escapes the thread. Ended is set before the quit
    // is queued. Error is read only after join, which orders the worker's write before that read.
    std::thread Worker([&] {
        try {
            AJob(*this);
        } catch (...) {
            Error = std::current_exception();
        }
        Ended = true;
        QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A short print shows no dialog; meanwhile input waits for the print to end.
    QTimer::singleShot(ProgressDelayMs, &Loop, &QEventLoop::quit);
    Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!Ended) {
        Progress.show();
        // The wait ends only once Ended is true.
        while (!Ended)
            Loop.exec();
    }
    Worker.join();
    if (Error)
        std::rethrow_exception(Error);
}
