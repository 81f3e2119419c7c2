// SPDX-License-Identifier: MIT
#include "core/print_geometry.h"

#include "core/exact_mark.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

constexpr std::int32_t PrintOffset = 500;

// The pixel count times the scale, formed with a 64-bit significand and rounded half to even.
// |count| <= 2^31 and |scale| <= 2^31, so the result always fits 64 bits.
std::int32_t ScaledEdge(std::int32_t ACount, double AScale) {
    // std::llrint rounds in the current rounding mode, which by default is half to even. For
    // example, 1000 pixels at scale 2 gives 2000, and the offset makes the edge 2500.
    const long double Product = static_cast<long double>(ACount) * static_cast<long double>(AScale);
    // 32-bit wrap-around, as for every integer sum of the program.
    return WrappingAdd(static_cast<std::int32_t>(std::llrint(Product)), PrintOffset);
}

} // namespace

TPrintRect CalcPrintRect(std::int32_t APictureWidth, std::int32_t APictureHeight,
                         std::int32_t APrinterDpi, std::int32_t ABitmapDpi) {
    // Zero is rejected before dividing, so no infinite or NaN scale reaches llrint. The two
    // exceptions follow floating division: 0 / 0 is an invalid operation, and any other dpi over 0
    // is a division by zero.
    if (ABitmapDpi == 0) {
        if (APrinterDpi == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    // A negative printer dpi gives a negative scale, so Right and Bottom fall before Left and Top:
    // a reversed side that mirrors the picture.
    const double Scale = static_cast<double>(APrinterDpi) / static_cast<double>(ABitmapDpi);
    // Left and Top are always the offset itself. Only Right and Bottom carry the scaled counts.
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
    // With its own down distance and reference, the height scales by its own ratio. Otherwise both
    // axes share the across ratio.
    const TInt128 DownDenominator = AResolution.HasDown() ? TInt128(AResolution.DownDistanceMilli) *
                                                                (PicometresPerInch / MilliPerPixel)
                                                          : Denominator;
    const std::int64_t DownReference = AResolution.HasDown() ? AResolution.DownReferencePicometres
                                                             : AResolution.ReferencePicometres;
    // Each edge is count x dpi x reference over the denominator, computed in 128 bits and rounded
    // half to even once at the end. A single rounding is why a resolution that equals its whole
    // dpi lands on the same pixel as the whole-dpi overload.
    const auto Edge = [&](std::int32_t ACount, std::int64_t AReference,
                          const TInt128 &ADenominator) {
        const TInt128 Numerator = TInt128(ACount) * APrinterDpi * AReference;
        const TInt128 Quotient = DivideRoundingHalfToEven128(Numerator, ADenominator);
        return WrappingAdd(static_cast<std::int32_t>(Quotient), PrintOffset);
    };
    // The width takes the across reference and denominator, the height the down ones.
    return {PrintOffset, PrintOffset,
            Edge(APictureWidth, AResolution.ReferencePicometres, Denominator),
            Edge(APictureHeight, DownReference, DownDenominator)};
}

TPageTurn PageTurn(const TPrintRect &ARect, std::int32_t APictureWidth, std::int32_t APictureHeight,
                   double ATurnDegrees) {
    // These are device pixels per picture pixel, negative on a reversed side. A picture of zero
    // width or height makes them infinite or NaN, and a zero-sized rectangle makes them zero; both
    // cases return the identity.
    const double ScaleX = (double(ARect.Right) - ARect.Left) / APictureWidth;
    const double ScaleY = (double(ARect.Bottom) - ARect.Top) / APictureHeight;
    if (ATurnDegrees == 0 || !std::isfinite(ScaleX) || !std::isfinite(ScaleY) || ScaleX == 0 ||
        ScaleY == 0)
        return {};
    // The turn in the picture's own pixels, seen through each axis's scale on the page: a
    // mirror, whose scale across is negative, turns it the other way.
    const double Radians = ATurnDegrees * std::numbers::pi / 180;
    const double Cos = std::cos(Radians), Sin = std::sin(Radians);
    // With equal scales this is a plain rotation. With ScaleX 2, ScaleY 1 and 90 degrees, M21 is
    // -0.5 and M12 is 2, so the turn stays square in the picture's own pixels.
    TPageTurn Turn{Cos, -Sin * ScaleY / ScaleX, Sin * ScaleX / ScaleY, Cos, 0, 0};
    const double CentreX = (double(ARect.Left) + ARect.Right) / 2;
    const double CentreY = (double(ARect.Top) + ARect.Bottom) / 2;
    // Dx and Dy are chosen so that the rectangle's centre maps onto itself: M11 cx + M21 cy + Dx =
    // cx.
    Turn.Dx = CentreX - (Turn.M11 * CentreX + Turn.M21 * CentreY);
    Turn.Dy = CentreY - (Turn.M12 * CentreX + Turn.M22 * CentreY);
    return Turn;
}

TPrintRect TurnedBounds(const TPrintRect &ARect, std::int32_t APictureWidth,
                        std::int32_t APictureHeight, double ATurnDegrees) {
    const TPageTurn Turn = PageTurn(ARect, APictureWidth, APictureHeight, ATurnDegrees);
    // Both cross terms are exactly zero for the identity that PageTurn returns for no turn or a
    // degenerate scale.
    if (Turn.M12 == 0 && Turn.M21 == 0)
        return ARect;
    double Left = HUGE_VAL, Top = HUGE_VAL, Right = -HUGE_VAL, Bottom = -HUGE_VAL;
    // The map is affine, so the turned rectangle's extremes lie at its four mapped corners.
    for (const double X : {double(ARect.Left), double(ARect.Right)})
        for (const double Y : {double(ARect.Top), double(ARect.Bottom)}) {
            const double TurnedX = Turn.M11 * X + Turn.M21 * Y + Turn.Dx;
            const double TurnedY = Turn.M12 * X + Turn.M22 * Y + Turn.Dy;
            Left = std::min(Left, TurnedX);
            Right = std::max(Right, TurnedX);
            Top = std::min(Top, TurnedY);
            Bottom = std::max(Bottom, TurnedY);
        }
    // Outwards to whole pixels; a corner a rounding error past a pixel's edge reaches no further.
    const auto Edge = [](double AValue) {
        // Out-of-range values are clamped first, since converting an out-of-range double to int32
        // is undefined.
        return std::int32_t(std::clamp(AValue, double(INT32_MIN), double(INT32_MAX)));
    };
    // For example, a left of 499.9999997 floors to 500, not 499, and a right of 700.0000004 ceils
    // to 700.
    const std::int32_t Low = Edge(std::floor(Left + 1e-6)), High = Edge(std::ceil(Right - 1e-6));
    const std::int32_t Upper = Edge(std::floor(Top + 1e-6)), Lower = Edge(std::ceil(Bottom - 1e-6));
    // Each side is put back in ARect's order, so a mirrored rectangle stays mirrored.
    return {ARect.Left <= ARect.Right ? Low : High, ARect.Top <= ARect.Bottom ? Upper : Lower,
            ARect.Left <= ARect.Right ? High : Low, ARect.Top <= ARect.Bottom ? Lower : Upper};
}

TPlacement PlacePicture(const TPrintRect &ARect, std::int32_t APrinterDpi,
                        const TPrintPage &APage) {
    TPlacement Placement{};
    // The rectangle is put in order and then clipped to the page, from 0 to Width and 0 to Height.
    // The 64-bit values let the page sizes compare without narrowing.
    const std::int64_t Left = std::max<std::int64_t>(std::min(ARect.Left, ARect.Right), 0);
    const std::int64_t Top = std::max<std::int64_t>(std::min(ARect.Top, ARect.Bottom), 0);
    const std::int64_t Right =
        std::min<std::int64_t>(std::max(ARect.Left, ARect.Right), APage.Width);
    const std::int64_t Bottom =
        std::min<std::int64_t>(std::max(ARect.Top, ARect.Bottom), APage.Height);
    Placement.OffsetInches = double(PrintOffset) / double(std::llabs(APrinterDpi));
    // Placement was value-initialised, so a refused placement keeps Visible all zero.
    if (Left < Right && Top < Bottom) {
        Placement.Visible = {std::int32_t(Left), std::int32_t(Top), std::int32_t(Right),
                             std::int32_t(Bottom)};
        return Placement;
    }
    char Text[200];
    // snprintf truncates the message to 199 characters if the paper name is long.
    std::snprintf(Text, sizeof Text,
                  "At %d printer dpi the picture starts %.1f in from the corner, off the %s page",
                  int(APrinterDpi), Placement.OffsetInches, APage.Name.c_str());
    Placement.Refusal = Text;
    return Placement;
}

void CheckPrinterDpi(std::int32_t APrinterDpi) {
    // The magnitude is checked, so a negative (mirroring) dpi is limited alike. The promotion to
    // long long keeps INT32_MIN from overflowing in llabs.
    if (std::llabs(APrinterDpi) > MaxPrinterDpi)
        throw EPrinter("At " + std::to_string(APrinterDpi) +
                       " printer dpi the page cannot be placed at true scale; the finest is " +
                       std::to_string(MaxPrinterDpi) + " dpi");
}
