// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

// The picture as a print draws it: for a negative with its colours inverted, and a 1-bit picture
// 1 bit deep in a PDF, which Qt's PDF engine keeps only for the colour table black, white.
// With ANegative false the picture's colours are unchanged. An indexed picture keeps sharing
// APicture's pixels (only its colour table differs), so a negative of a large 8-bit capture
// costs no copy of it. Throws std::bad_alloc where a copy it needs cannot be made.
QImage PictureAsPrinted(const QImage &APicture, bool ANegative);
