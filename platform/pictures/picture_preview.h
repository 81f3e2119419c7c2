// SPDX-License-Identifier: MIT
#pragma once

#include "platform/pictures/picture_file.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <stop_token>

class QLabel;
class QToolButton;

// The open-picture dialog's preview pane: the picture of a file fitted and centred, with
// " (WxH)" above it, or "Picture:" and "(None)" when there is nothing to show; a button
// shows the picture larger in a window of its own. The file is read as opening reads it, in
// the background, into a sample of at most Bound pixels.
class TPicturePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize Bound{1024, 1024};

    explicit TPicturePreview(QWidget *AParent = nullptr);
    ~TPicturePreview() override;

    // Starts reading AFileName, stopping the reading of the file before; shows "Picture:" until
    // it is read.
    void showFile(const QString &AFileName);
    QString caption() const;
    // The sample shown.
    const QImage &picture() const { return FPicture; }
    // Waits at most AMsecs for every reading of every preview to end; false if one still runs.
    static bool waitForReadings(int AMsecs);

signals:
    // The file asked for last is shown, or found to show nothing.
    void shown();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void Show(const TPictureRead &ARead);
    void ShowLarger();

    QImage FPicture;
    QLabel *FCaption;
    QWidget *FPane;
    QToolButton *FLargerButton;
    std::stop_source FStop;
    QFutureWatcher<TPictureRead> *FReading = nullptr;
};
