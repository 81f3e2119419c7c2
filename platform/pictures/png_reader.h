// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"
#include "platform/pictures/picture_request.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A PNG file that is cut short, damaged (a wrong CRC, a bad header, damaged pixel data) or that
// libpng refuses: "PNG image is not valid: <libpng's reason>".
class EInvalidPng : public EFailure {
public:
    explicit EInvalidPng(const std::string &AReason)
        : EFailure("PNG image is not valid", AReason) {}
};

// A PNG file that the system could not read: "PNG image could not be read: <errno text>".
class EPngReadError : public EFailure {
public:
    explicit EPngReadError(const std::string &AReason)
        : EFailure("PNG image could not be read", AReason) {}
};

// A PNG whose image data goes on well past its picture's last row: a damaged or hostile file
// that would take long to read to its end.
class EPngExcessData : public EFailure {
public:
    EPngExcessData() : EFailure("PNG image has more data than its picture") {}
};

// The most pixels a side of a PNG picture may have, libpng's own default: beyond it,
// "PNG image is too large: <width> x <height> pixels" (EPictureSize).
inline constexpr std::uint32_t LargestPngSide = 1'000'000;

// AHead begins with the eight bytes every PNG file begins with.
bool HasPngSignature(const char *AHead, std::size_t ASize);

// Decodes a PNG held in memory, or read from the open file AHandle from its first byte, with
// libpng. Palette pictures stay indexed (1-bit Format_Mono, 2- to 8-bit Format_Indexed8), grey
// ones grey (1-bit Format_Mono, 2- and 4-bit or with a transparent grey Format_Indexed8 over a
// grey ramp, else Format_Grayscale8); 16-bit samples are scaled to 8 bits; colour pictures are
// Format_RGB32, or Format_ARGB32 with alpha or a transparent colour.
// Only the chunks a picture needs are read (IHDR, PLTE, tRNS, IDAT, IEND); text, colour profiles
// and every other chunk are skipped without being decompressed. The size is checked against the
// request's memory limit (EPictureSize) before any pixel is decoded. Rows are decoded one at a
// time into the picture: a bounded request keeps every n-th row and column while decoding, so
// that only the sample is ever held. Between rows the request's progress is told; its stop is
// honoured (ECancelled) there and each time libpng asks for more of the file, so that no row
// holds it up. Image data that goes on past the last row by more than a row could hold is
// refused (EPngExcessData); a file the system cannot read throws EPngReadError. Safe to run on any
// thread, one file per call.
TPictureRead DecodePng(const char *AData, std::size_t ASize, const TPictureRequest &ARequest);
TPictureRead ReadPngFile(int AHandle, const TPictureRequest &ARequest);
