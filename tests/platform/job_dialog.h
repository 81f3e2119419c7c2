// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// The progress dialog of the running job, shown or not yet; null when no job runs.
inline QDialog *JobDialog() {
    for (QWidget *Window : QApplication::topLevelWidgets())
        if (auto *Dialog = qobject_cast<QDialog *>(Window);
            Dialog && Dialog->findChild<QProgressBar *>() && Dialog->findChild<QPushButton *>())
            return Dialog;
    return nullptr;
}

inline QString JobStep(QDialog &ADialog) {
    return ADialog.findChild<QLabel *>()->text();
}

inline QPushButton &JobCancelButton(QDialog &ADialog) {
    return *ADialog.findChild<QPushButton *>();
}
