// SPDX-License-Identifier: MIT
#include "platform/pictures/picture_preview.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Readings of their own, off Qt's global pool, which the window's drawing waits for, and off
// the pool that opens a picture, so that a file still being read never delays an open.
QThreadPool &PreviewPool() {
    // The pool is made once, on first use, and never deleted, so it outlives every preview. It
    // keeps at least two threads even where the ideal thread count is one.
    static QThreadPool *Pool = [] {
        auto *New = new QThreadPool;
        New->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return New;
    }();
    return *Pool;
}

} // namespace

// The pane paints through this widget's eventFilter, which is installed here. Show({}) starts the
// preview empty, with "Picture:", "(None)" and the button disabled.
TPicturePreview::TPicturePreview(QWidget *AParent)
    : QWidget(AParent), FCaption(new QLabel(this)), FPane(new QWidget(this)),
      FLargerButton(new QToolButton(this)) {
    FPane->setMinimumSize(160, 160);
    FPane->installEventFilter(this);
    FLargerButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FLargerButton->setToolTip(tr("Show the picture larger"));
    connect(FLargerButton, &QToolButton::clicked, this, &TPicturePreview::ShowLarger);

    auto *Top = new QHBoxLayout;
    Top->addWidget(FCaption, 1);
    Top->addWidget(FLargerButton);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addLayout(Top);
    Layout->addWidget(FPane, 1);
    Show({});
}

TPicturePreview::~TPicturePreview() {
    // Asks the running reading to stop, through the token it was given.
    FStop.request_stop();
}

void TPicturePreview::showFile(const QString &AFileName) {
    FStop.request_stop();
    // The new reading gets a new source, because a token of the stopped source would report a stop
    // at once.
    FStop = std::stop_source();
    Show({});
    // FReading is cleared first, so an earlier watcher that finishes later finds itself replaced
    // and is only deleted.
    FReading = nullptr;
    if (AFileName.isEmpty()) {
        emit shown();
        return;
    }
    // The promise is shared by the pool task and the watcher's future; the task's copy keeps it
    // alive until the result is added.
    auto Promise = std::make_shared<QPromise<TPictureRead>>();
    auto *Reading = new QFutureWatcher<TPictureRead>(this);
    FReading = Reading;
    connect(Reading, &QFutureWatcherBase::finished, this, [this, Reading] {
        // A reading that a later selection replaced shows nothing.
        if (Reading == FReading) {
            Show(Reading->result());
            FReading = nullptr;
            emit shown();
        }
        Reading->deleteLater();
    });
    Reading->setFuture(Promise->future());
    // ECancelled is a std::exception too, so a stopped or failed reading still adds an empty
    // result for the finished handler to read.
    PreviewPool().start([Promise, AFileName, Stop = FStop.get_token()] {
        Promise->start();
        TPictureRead Read;
        try {
            Read = LoadPictureFile(AFileName, Bound, Stop);
        } catch (const std::exception &) {
            // What does not open shows as no picture.
        }
        Promise->addResult(Read);
        Promise->finish();
    });
}

// The caption gives the whole picture's size, not the sample's: a 4000x3000 file is sampled every
// 4th row and column to 1000x750, and the caption still reads " (4000x3000)".
void TPicturePreview::Show(const TPictureRead &ARead) {
    FPicture = ARead.Picture;
    FCaption->setText(
        FPicture.isNull()
            ? QStringLiteral("Picture:")
            : QStringLiteral(" (%1x%2)").arg(ARead.Size.width()).arg(ARead.Size.height()));
    FLargerButton->setEnabled(!FPicture.isNull());
    FPane->update();
}

// The pool is shared, so this waits on the readings of every preview.
bool TPicturePreview::waitForReadings(int AMsecs) {
    return PreviewPool().waitForDone(AMsecs);
}

QString TPicturePreview::caption() const {
    return FCaption->text();
}

bool TPicturePreview::eventFilter(QObject *AWatched, QEvent *AEvent) {
    if (AWatched == FPane && AEvent->type() == QEvent::Paint) {
        QPainter Painter(FPane);
        if (FPicture.isNull()) {
            Painter.drawText(FPane->rect(), Qt::AlignCenter, QStringLiteral("(None)"));
        } else {
            // The sample is fitted to the pane keeping its shape: 1000x750 in a 400x400 pane draws
            // at 400x300, centred 50 pixels from the top. Returning true keeps the pane's own
            // painting from running.
            QRect Target(QPoint(), FPicture.size().scaled(FPane->size(), Qt::KeepAspectRatio));
            Target.moveCenter(FPane->rect().center());
            Painter.setRenderHint(QPainter::SmoothPixmapTransform);
            Painter.drawImage(Target, FPicture);
        }
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TPicturePreview::ShowLarger() {
    QDialog Window(this);
    auto *Picture = new QLabel;
    Picture->setPixmap(QPixmap::fromImage(FPicture));
    auto *Area = new QScrollArea(&Window);
    Area->setWidget(Picture);
    auto *Layout = new QVBoxLayout(&Window);
    Layout->addWidget(Area);
    // The window is at most four fifths of the screen, plus 40 pixels each way; a larger picture
    // scrolls. For example, a 1000x750 sample on a fully available 1920x1080 screen gives a
    // 1040x790 window.
    const QSize Available = screen()->availableSize() * 4 / 5;
    Window.resize(FPicture.size().boundedTo(Available) + QSize(40, 40));
    Window.exec();
}
