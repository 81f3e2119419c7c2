// SPDX-License-Identifier: MIT
#include "platform/jobs/job_runner.h"

#include "platform/controls/application.h"
#include "platform/controls/timer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

std::atomic<int> RunningJobs{0};

// Jobs never run on Qt's global pool: Qt's own drawing and image conversion on the window's
// thread wait for that pool, so on a machine with one CPU a job there would hold the window,
// Cancel included, until it ended.
QThreadPool &JobPool() {
    static QThreadPool *Pool = [] {
        auto *New = new QThreadPool;
        New->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return New;
    }();
    return *Pool;
}

// The job's step and progress with Cancel. Cancel, Escape and the close button ask the job to
// stop; the dialog stays until the runner sees the job end.
class TJobProgressDialog : public QDialog {
    Q_OBJECT
public:
    TJobProgressDialog(QWidget *AParent, const QString &AStep)
        : QDialog(AParent), FStep(new QLabel(AStep)), FBar(new QProgressBar),
          FButtons(new QDialogButtonBox(QDialogButtonBox::Cancel)) {
        setObjectName(QStringLiteral("jobProgress"));
        setWindowTitle(TApplication::Title());
        setWindowModality(Qt::ApplicationModal);
        FStep->setObjectName(QStringLiteral("step"));
        FStep->setMinimumWidth(300);
        FBar->setRange(0, 0);
        auto *Layout = new QVBoxLayout(this);
        Layout->addWidget(FStep);
        Layout->addWidget(FBar);
        Layout->addWidget(FButtons);
        connect(FButtons, &QDialogButtonBox::rejected, this, &TJobProgressDialog::reject);
    }

    void SetStep(const QString &AText) {
        if (!FCancelling)
            FStep->setText(AText);
    }
    void SetProgress(int AValue, int AMaximum) {
        FBar->setRange(0, AMaximum);
        FBar->setValue(AValue);
    }
    void reject() override {
        if (FCancelling)
            return;
        FCancelling = true;
        FStep->setText(tr("Cancelling..."));
        FButtons->button(QDialogButtonBox::Cancel)->setEnabled(false);
        emit StopAsked();
    }

signals:
    void StopAsked();

protected:
    void closeEvent(QCloseEvent *AEvent) override {
        AEvent->ignore();
        reject();
    }

private:
    QLabel *FStep;
    QProgressBar *FBar;
    QDialogButtonBox *FButtons;
    bool FCancelling = false;
};

// While it lives, input meant for anything but the progress dialog is dropped, before the
// dialog shows as well as behind it; nothing the user does during the job is replayed after.
class TInputBlock : public QObject {
public:
    explicit TInputBlock(const QDialog &ADialog) : FDialog(ADialog) {
        qApp->installEventFilter(this);
    }
    ~TInputBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *AReceiver, QEvent *AEvent) override {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return !InDialog(AReceiver);
        case QEvent::Close:
            // The window manager's close button: the window stays until the job has ended.
            if (AEvent->spontaneous() && !InDialog(AReceiver)) {
                AEvent->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool InDialog(QObject *AReceiver) const {
        if (auto *Window = qobject_cast<QWindow *>(AReceiver))
            return Window == FDialog.windowHandle();
        auto *Widget = qobject_cast<QWidget *>(AReceiver);
        return Widget && (Widget == &FDialog || FDialog.isAncestorOf(Widget));
    }

    const QDialog &FDialog;
};

} // namespace

TJobRunner::TJobRunner(QWidget *AWindow) : FWindow(AWindow) {}

bool TJobRunner::Running() {
    return RunningJobs > 0;
}

void TJobRunner::SetStep(const QString &AText) {
    emit StepChanged(AText);
}

void TJobRunner::SetProgress(int AValue, int AMaximum) {
    emit ProgressChanged(AValue, AMaximum);
}

void TJobRunner::Run(const QString &AFirstStep, const TJob &AJob) {
    FStop = std::stop_source();
    TJobProgressDialog Progress(FWindow, AFirstStep);
    connect(this, &TJobRunner::StepChanged, &Progress, &TJobProgressDialog::SetStep);
    connect(this, &TJobRunner::ProgressChanged, &Progress, &TJobProgressDialog::SetProgress);
    connect(&Progress, &TJobProgressDialog::StopAsked, this, [this] { FStop.request_stop(); });
    // A short job shows no dialog.
    QTimer ShowLater;
    ShowLater.setSingleShot(true);
    connect(&ShowLater, &QTimer::timeout, &Progress, &QWidget::show);

    const TInputBlock Block(Progress);
    const TTimer::THold Hold;
    ++RunningJobs;
    std::exception_ptr Error;
    QFutureWatcher<void> Watcher;
    QEventLoop Loop;
    // The loop ends with the job, or when the application quits.
    connect(&Watcher, &QFutureWatcherBase::finished, &Loop, &QEventLoop::quit);
    ShowLater.start(ShowDelayMs);
    QFuture<void> Job = QtConcurrent::run(&JobPool(), [this, &AJob, &Error] {
        try {
            AJob(*this);
        } catch (...) {
            Error = std::current_exception();
        }
    });
    Watcher.setFuture(Job);
    Loop.exec();
    if (!Job.isFinished()) {
        // The application is quitting: its event loops return at once from now on, so the job
        // is asked to stop, as by Cancel, and waited for here.
        FStop.request_stop();
        Job.waitForFinished();
    }
    --RunningJobs;
    if (Error)
        std::rethrow_exception(Error);
}

#include "job_runner.moc"
