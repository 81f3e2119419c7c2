// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Runs a print job on a thread of its own while the window goes on repainting. From half a
// second on a modal progress dialog says what the job is doing and offers Cancel; until the
// job has ended nothing else of the window takes input.
class TPrintJobRunner : public QObject {
    Q_OBJECT
public:
    enum TStep { psPreparing, psSending };

    TPrintJobRunner(QWidget *AWindow, const QString &ADestination);

    // Runs AJob and returns when it has ended; an error it throws is thrown again here.
    void Run(const std::function<void(TPrintJobRunner &ARunner)> &AJob);

    // For the job's thread.
    void SetStep(TStep AStep);
    bool Cancelled() const { return FCancelled; }

signals:
    void StepChanged(const QString &AText);

private:
    QWidget *FWindow;
    QString FDestination;
    std::atomic<bool> FCancelled{false};
};
