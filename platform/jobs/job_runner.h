// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stop_token>

class QWidget;

// Runs one long job (a print, a test page) on a worker thread while the window goes on
// repainting. Until the job has ended no window takes input and every TTimer is held (its
// ticks wait for the end of the job); from ShowDelayMs on, a modal progress dialog shows the
// job's step and offers Cancel, which asks the job to stop and says "Cancelling..." until it
// has.
class TJobRunner : public QObject {
    Q_OBJECT
public:
    using TJob = std::function<void(TJobRunner &ARunner)>;
    static constexpr int ShowDelayMs = 500;

    // The progress dialog is AWindow's child.
    explicit TJobRunner(QWidget *AWindow);

    // Runs AJob, first showing AFirstStep; returns once it has ended and throws again what it
    // threw.
    void Run(const QString &AFirstStep, const TJob &AJob);
    // True while a job of any runner is running.
    static bool Running();

    // For the job's thread.
    void SetStep(const QString &AText);
    // AValue of AMaximum done; a maximum of 0 shows work of unknown length.
    void SetProgress(int AValue, int AMaximum);
    bool StopRequested() const { return FStop.stop_requested(); }
    // For work that takes a stop token, as reading a picture does.
    std::stop_token StopToken() const { return FStop.get_token(); }

signals:
    void StepChanged(const QString &AText);
    void ProgressChanged(int AValue, int AMaximum);

private:
    QWidget *FWindow;
    std::stop_source FStop;
};
