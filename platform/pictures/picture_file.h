// SPDX-License-Identifier: MIT
#pragma once

#include "platform/pictures/picture_request.h"

#include <QSize>
#include <QString>

#include <functional>
#include <stdexcept>
#include <stop_token>

// The file cannot be opened for reading, or is no regular file.
class EFOpenError : public EFailure {
public:
    using EFailure::EFailure;
};

// Reads a picture file as "Open BMP" opens it: a file that begins with the PNG signature as a
// PNG, every other file as a Windows BMP, whatever its name's extension; an empty file is an
// empty picture. Only regular files are read. ABound, AStop and AProgress as in
// TPictureRequest; the memory limit is what AvailablePictureMemory gives. Safe to run on a
// worker thread: a stop request gives ECancelled, every failure its own message.
TPictureRead LoadPictureFile(const QString &AFileName, QSize ABound = {},
                             std::stop_token AStop = {},
                             std::function<void(double AFraction)> AProgress = {});
