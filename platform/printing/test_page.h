// SPDX-License-Identifier: MIT
#pragma once

#include <QPainter>
#include <QString>

#include <cstdint>

// The test page that measures a printer: from 10 mm right of and below the printable area's
// corner, a line 150 mm long across the paper and one 200 mm long along it, each with a
// millimetre scale and a 100-mil scale, a 1-inch and a 25-mm square, the printer's name, the
// correction used and what to do; below them the artwork's ladder, lines of 0.2 to 0.5 mm at
// every width correction, each labelled. Lengths are scaled by AXScale across and AYScale along the
// paper (parts per million); the 10 mm are not. APainter's device pixels are 1/ADpi inch (ADpi
// > 0), counted from the printable area's corner of a portrait page.
void DrawTestPage(QPainter &APainter, std::int32_t ADpi, const QString &APrinterName,
                  std::int32_t AXScale, std::int32_t AYScale);
