// SPDX-License-Identifier: MIT
#pragma once

#include "core/bitmap_resolution.h"
#include "core/failure.h"
#include "core/numbers.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// Where a print lands: the arithmetic below both the print options and the print run.

struct TPrintRect {
    std::int32_t Left, Top, Right, Bottom;
};

// An error of the printer or of a print job.
class EPrinter : public EFailure {
public:
    using EFailure::EFailure;
};

inline constexpr const char *NothingToPrintMessage =
    "Nothing to print: the picture is empty or its printed size is zero";

// The finest printer resolution that prints at true scale. The page goes out as PDF, which
// holds its scale, 72 / dpi points a device pixel, with nine decimals: up to this resolution
// that rounding moves no point of the largest paper named (JIS B0, 57.32 in) by half a device
// pixel; above it, it may.
inline constexpr std::int32_t MaxPrinterDpi = 25060;

// Throws EZeroDivide / EInvalidOp when ABitmapDpi is 0.
TPrintRect CalcPrintRect(std::int32_t APictureWidth, std::int32_t APictureHeight,
                         std::int32_t APrinterDpi, std::int32_t ABitmapDpi);
// The same from the exact resolution: picture size x printer dpi x reference / distance, in
// exact integer arithmetic, rounded half to even, 32-bit results. A resolution that is its
// whole dpi gives exactly the rectangle of the whole dpi.
TPrintRect CalcPrintRect(std::int32_t APictureWidth, std::int32_t APictureHeight,
                         std::int32_t APrinterDpi, const TBitmapResolution &AResolution);

// A picture of APictureWidth x APictureHeight pixels stretched into ARect (a reversed side
// mirrors it) and turned back by ATurnDegrees (clockwise as the picture shows it) about its
// centre in its own pixels, so that its rows print level whatever the scale of each axis: the
// map from the unturned picture's points on the page to the turned one's, as x' = M11 x + M21 y
// + Dx, y' = M12 x + M22 y + Dy. No turn, or an empty rectangle, is the identity.
struct TPageTurn {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};
TPageTurn PageTurn(const TPrintRect &ARect, std::int32_t APictureWidth, std::int32_t APictureHeight,
                   double ATurnDegrees);
// The whole device pixels the turned picture reaches, in ARect's order (left and right, top and
// bottom, swapped where they are): what the page must hold. ARect itself without a turn.
TPrintRect TurnedBounds(const TPrintRect &ARect, std::int32_t APictureWidth,
                        std::int32_t APictureHeight, double ATurnDegrees);

// Throws EPrinter for a resolution finer than MaxPrinterDpi.
void CheckPrinterDpi(std::int32_t APrinterDpi);

enum TPageOrientation { poPortrait, poLandscape };

// The printable area of the chosen paper, in device pixels of the printer resolution.
struct TPrintPage {
    std::string Name; // as the print dialog names the paper, e.g. "A4"
    std::int32_t Width, Height;
    TPageOrientation Orientation = poPortrait;
};

// Where a print rectangle lands on the page.
struct TPlacement {
    // The part of the picture on the printable area, put in order; empty when none is.
    TPrintRect Visible;
    // The distance of the picture's corner from the printable area's corner on each axis.
    double OffsetInches;
    // Empty when some pixel of the picture lands on the printable area; otherwise why not.
    std::string Refusal;
};

TPlacement PlacePicture(const TPrintRect &ARect, std::int32_t APrinterDpi, const TPrintPage &APage);
