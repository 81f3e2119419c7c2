// SPDX-License-Identifier: MIT
#pragma once

#include "platform/pictures/picture_request.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// The data ends where the headers, the colour table or the pixels should be.
class EReadError : public EFailure {
public:
    EReadError() : EFailure("Stream read error") {}
};

// Not a bitmap, or headers that Windows rejects.
class EInvalidGraphic : public EFailure {
public:
    EInvalidGraphic() : EFailure("Bitmap image is not valid") {}
};

// Decodes a Windows BMP file held in memory, or read from the open file AHandle of ASize bytes.
// An empty file gives a null picture. Throws EReadError, EInvalidGraphic, EPictureSize (before
// allocating) and ECancelled; a file whose data ends early fails in time proportional to its
// data, not to the size it claims.
TPictureRead DecodeBitmap(const char *AData, std::size_t ASize, const TPictureRequest &ARequest);
TPictureRead ReadBitmapFile(int AHandle, std::uint64_t ASize, const TPictureRequest &ARequest);
