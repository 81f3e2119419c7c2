// SPDX-License-Identifier: MIT
#include "core/print_geometry.h"

#include "core/exact_mark.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::int32_t PrintOffset = 500;

// The pixel count times the scale, formed with a 64-bit significand and rounded half to even.
// |count| <= 2^31 and |scale| <= 2^31, so the result always fits 64 bits.
std::int32_t ScaledEdge(std::int32_t ACount, double AScale) {
    const long double Product = static_cast<long double>(ACount) * static_cast<long double>(AScale);
    // 32-bit wrap-around, as for every integer sum of the program.
    return WrappingAdd(static_cast<std::int32_t>(std::llrint(Product)), PrintOffset);
}

} // namespace

TPrintRect CalcPrintRect(std::int32_t APictureWidth, std::int32_t APictureHeight,
                         std::int32_t APrinterDpi, std::int32_t ABitmapDpi) {
    if (ABitmapDpi == 0) {
        if (APrinterDpi == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    const double Scale = static_cast<double>(APrinterDpi) / static_cast<double>(ABitmapDpi);
    return {PrintOffset, PrintOffset, ScaledEdge(APictureWidth, Scale),
            ScaledEdge(APictureHeight, Scale)};
}

TPrintRect CalcPrintRect(std::int32_t APictureWidth, std::int32_t APictureHeight,
                         std::int32_t APrinterDpi, const TBitmapResolution &AResolution) {
    // Without a distance and a reference across there is no ratio: the whole dpi's error.
    if (!AResolution.IsFractional() || AResolution.DistanceMilli == 0 ||
        AResolution.ReferencePicometres == 0)
        return CalcPrintRect(APictureWidth, APictureHeight, APrinterDpi, AResolution.WholeDpi);
    // Edge = count x printer dpi x reference pm / (distance milli x pm per milli-inch); the
    // numerator stays below 2^107 and the denominator below 2^67.
    const TInt128 Denominator =
        TInt128(AResolution.DistanceMilli) * (PicometresPerInch / MilliPerPixel);
    const TInt128 DownDenominator = AResolution.HasDown() ? TInt128(AResolution.DownDistanceMilli) *
                                                                (PicometresPerInch / MilliPerPixel)
                                                          : Denominator;
    const std::int64_t DownReference = AResolution.HasDown() ? AResolution.DownReferencePicometres
                                                             : AResolution.ReferencePicometres;
    const auto Edge = [&](std::int32_t ACount, std::int64_t AReference,
                          const TInt128 &ADenominator) {
        const TInt128 Numerator = TInt128(ACount) * APrinterDpi * AReference;
        const TInt128 Quotient = DivideRoundingHalfToEven128(Numerator, ADenominator);
        return WrappingAdd(static_cast<std::int32_t>(Quotient), PrintOffset);
    };
    return {PrintOffset, PrintOffset,
            Edge(APictureWidth, AResolution.ReferencePicometres, Denominator),
            Edge(APictureHeight, DownReference, DownDenominator)};
}

TPlacement PlacePicture(const TPrintRect &ARect, std::int32_t APrinterDpi,
                        const TPrintPage &APage) {
    TPlacement Placement{};
    const std::int64_t Left = std::max<std::int64_t>(std::min(ARect.Left, ARect.Right), 0);
    const std::int64_t Top = std::max<std::int64_t>(std::min(ARect.Top, ARect.Bottom), 0);
    const std::int64_t Right =
        std::min<std::int64_t>(std::max(ARect.Left, ARect.Right), APage.Width);
    const std::int64_t Bottom =
        std::min<std::int64_t>(std::max(ARect.Top, ARect.Bottom), APage.Height);
    Placement.OffsetInches = double(PrintOffset) / double(std::llabs(APrinterDpi));
    if (Left < Right && Top < Bottom) {
        Placement.Visible = {std::int32_t(Left), std::int32_t(Top), std::int32_t(Right),
                             std::int32_t(Bottom)};
        return Placement;
    }
    char Text[200];
    std::snprintf(Text, sizeof Text,
                  "At %d printer dpi the picture starts %.1f in from the corner, off the %s page",
                  int(APrinterDpi), Placement.OffsetInches, APage.Name.c_str());
    Placement.Refusal = Text;
    return Placement;
}

void CheckPrinterDpi(std::int32_t APrinterDpi) {
    if (std::llabs(APrinterDpi) > MaxPrinterDpi)
        throw EPrinter("At " + std::to_string(APrinterDpi) +
                       " printer dpi the page cannot be placed at true scale; the finest is " +
                       std::to_string(MaxPrinterDpi) + " dpi");
}
