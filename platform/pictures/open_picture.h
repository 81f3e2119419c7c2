// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

#include <optional>

class QWidget;

// "Open BMP"'s reading of AFileName (LoadPictureFile), on TJobRunner's worker thread while
// AWindow repaints and takes no input; a read that lasts shows "Opening NAME" with its progress
// and Cancel. Empty when the user cancelled, even when the reading ended meanwhile: a cancelled
// open changes nothing and is no error. Throws what the reading throws.
std::optional<QImage> OpenPictureFile(QWidget *AWindow, const QString &AFileName);
