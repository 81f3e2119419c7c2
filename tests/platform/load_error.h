// SPDX-License-Identifier: MIT
#pragma once

#include "platform/pictures/picture_file.h"

#include <QString>

#include <exception>
#include <string>

// The message with which opening AFileName fails, or "no error".
inline std::string LoadError(const QString &AFileName) {
    try {
        LoadPictureFile(AFileName);
    } catch (const std::exception &AError) {
        return AError.what();
    }
    return "no error";
}
