// SPDX-License-Identifier: MIT
#include "core/printing.h"

#include "core/calibration.h"
#include "core/print_options.h"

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
    const auto Rounded = static_cast<std::uint32_t>(std::llrint(Product));
    // 32-bit wrap-around, as for every integer sum of the program.
    return static_cast<std::int32_t>(Rounded + static_cast<std::uint32_t>(PrintOffset));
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

void RunPrintJob(TPrintJob &AJob, const TPrintRect &ARect, std::int32_t APrinterDpi) {
    AJob.BeginJob(APrinterDpi);
    try {
        AJob.DrawPictureStretched(ARect);
    } catch (...) {
        AJob.AbortJob();
        throw;
    }
    AJob.EndJob();
}

void CheckPrinterDpi(std::int32_t APrinterDpi) {
    if (std::llabs(APrinterDpi) > MaxPrinterDpi)
        throw EPrinter("At " + std::to_string(APrinterDpi) +
                       " printer dpi the page cannot be placed at true scale; the finest is " +
                       std::to_string(MaxPrinterDpi) + " dpi");
}

void PrintBitmap(TPrintFacility &AFacility, std::int32_t APictureWidth, std::int32_t APictureHeight,
                 std::int32_t APrinterDpi, std::int32_t ABitmapDpi) {
    CheckPrinterDpi(APrinterDpi);
    if (!AFacility.ShowSetupDialog())
        return;
    const TPrintPage Page = AFacility.Page(APrinterDpi);
    const TPrintOptions Options = AFacility.Options();
    const TPrintRect Rect =
        ApplyPrintOptions(CalcPrintRect(APictureWidth, APictureHeight, APrinterDpi, ABitmapDpi),
                          Options, Page.Orientation);
    if (APictureWidth <= 0 || APictureHeight <= 0 || Rect.Right == Rect.Left ||
        Rect.Bottom == Rect.Top)
        throw EPrinter(NothingToPrintMessage);
    const TPlacement Placement = PlacePicture(Rect, APrinterDpi, Page);
    if (!Placement.Refusal.empty())
        throw EPrinter(Placement.Refusal);
    if (!CutOff(Rect, Page.Width, Page.Height).Fits() &&
        !AFacility.ConfirmCutOff(FitVerdict(Rect, std::abs(APrinterDpi), Page.Width, Page.Height,
                                            Page.Name, Page.Orientation)))
        return;
    AFacility.RunJob(Rect, APrinterDpi, Options.Negative);
}
