// SPDX-License-Identifier: MIT
#pragma once

#include "platform/picture_file.h"

#include <cstddef>
#include <stdexcept>

class QIODevice;

// A PNG file that is cut short, damaged (a wrong CRC, a bad header) or that Qt's reader cannot
// decode.
class EInvalidPng : public std::runtime_error {
public:
    EInvalidPng() : std::runtime_error("PNG image is not valid") {}
};

// AHead begins with the eight bytes every PNG file begins with.
bool HasPngSignature(const char *AHead, std::size_t ASize);

// Decodes the PNG that ADevice holds, with Qt's reader. Palette pictures stay indexed (1-bit
// Format_Mono, 2- to 8-bit Format_Indexed8) and grey ones grey; 16-bit samples become 8-bit.
// The size is read from the header first: a picture that would take more than the request's
// memory limit fails with EPictureSize before anything is allocated, and Qt's own allocation
// limit is raised to let every picture under that limit through. A bounded request gives every
// n-th row and column, as the bitmap reader samples.
TPictureRead DecodePng(QIODevice &ADevice, const TPictureRequest &ARequest);
