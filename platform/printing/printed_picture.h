// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <stop_token>

// The picture as a print draws it: for a negative with its colours inverted, and a 1-bit picture
// 1 bit deep in a PDF, which Qt's PDF engine keeps only for the colour table black, white.
// With ANegative false the picture's colours are unchanged. An indexed picture keeps sharing
// APicture's pixels (only its colour table differs), so a negative of a large 8-bit capture
// costs no copy of it. Throws std::bad_alloc where a copy it needs cannot be made.
QImage PictureAsPrinted(const QImage &APicture, bool ANegative);

// The rows of a band of a print AWidth pixels wide at ABytesPerPixel: a few megabytes' worth, at
// least one row. A print draws its page a band at a time, so that what it holds at once stays
// bounded and a stop asked for between bands ends it soon.
int PrintBandRows(int AWidth, int AHeight, double ABytesPerPixel);

// Runs ADraw over rows 0 to AHeight in bands of ABandRows, top to bottom, asking AStop before
// each band; false when a stop ended it before its last band.
bool ForEachPrintBand(int AHeight, int ABandRows, const std::stop_token &AStop,
                      const std::function<void(int AFirst, int ACount)> &ADraw);

// Draws PictureAsPrinted(APicture, ANegative) with its top left corner at 0, 0 of APainter's
// transformation, in bands of PrintBandRows rows, each its own image of the picture's own pixels
// and each but the last reaching one row under the next, asking AStop before each. Returns false
// when a stop ended it before its last band. A negative copies only a band at a time.
bool DrawPictureInBands(QPainter &APainter, const QImage &APicture, bool ANegative,
                        const std::stop_token &AStop);

// Tests only: bands of at most ABytes (0: the usual size), and ABand called on the drawing thread
// before each band of a print, in colour or artwork, with its first row and its number of rows.
void SetPrintBandSeam(std::int64_t ABytes, std::function<void(int AFirst, int ACount)> ABand);
