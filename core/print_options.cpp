// SPDX-License-Identifier: MIT
#include "core/print_options.h"

#include "core/decimal_number.h"
#include "core/length.h"
#include "core/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// This is the reason given when a well-formed percentage falls outside MinCorrection to
// MaxCorrection.
const char *const OutOfRangeReason = "Only 95.000 to 105.000 %";
// A percentage to four decimals is a whole number of ppm.
constexpr std::int32_t CorrectionDecimals = 4;

// Nothing but blanks, and AUnit at most once among them: a field left empty.
bool IsEmptyField(const std::string &AText, const std::string &AUnit) {
    // For example, "  % " counts as empty. "%%" does not, because the second "%" is left after the
    // first unit is skipped.
    std::size_t Pos = SkipBlanks(AText, 0);
    if (AText.compare(Pos, AUnit.size(), AUnit) == 0)
        Pos = SkipBlanks(AText, Pos + AUnit.size());
    return Pos == AText.size();
}

bool FlagOf(const std::string &AText) {
    // Only text that reads as the integer 1 is true. "0", "2", empty or unreadable text is false.
    return TryParseIntegerText(AText) == 1;
}

std::int32_t CorrectionOf(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    // A missing, unreadable or out-of-range value falls back to NoCorrection, the true size.
    return Value && CorrectionInRange(*Value) ? *Value : NoCorrection;
}

// AOffset + ACount * APpm / 10^6, the product exact and rounded half to even, the sum wrapping in
// 32 bits like every integer of the program.
std::int32_t ScaledEdge(std::int32_t AOffset, std::int64_t ACount, std::int32_t APpm) {
    // |ACount| < 2^32 and |APpm| <= 2^31, so the product fits 64 bits.
    const std::int64_t Scaled = DivideRoundingHalfToEven(ACount * APpm, NoCorrection);
    // For example, a count of 1000 at 999500 ppm is 999.5, which rounds to 1000 (even). With an
    // offset of 500 the edge is 1500.
    return WrappingAdd(AOffset, static_cast<std::int32_t>(Scaled));
}

// An inch is 254 tenths of a millimetre. For example, 118 pixels at 300 dpi gives 29972 / 300 =
// 99.9, which rounds to 100 and prints "10.0 mm".
std::string MillimetreText(std::int64_t APixels, std::int32_t ADpi) {
    // Tenths of a millimetre, never 0.0 for a pixel that is cut off.
    return DecimalText(std::max<std::int64_t>(DivideRoundingHalfToEven(APixels * 254, ADpi), 1),
                       1) +
           " mm";
}

std::int32_t WidthDotsOf(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    // A value outside MinWidthDots to MaxWidthDots, or unreadable text, reads as 0, the default.
    return Value && *Value >= MinWidthDots && *Value <= MaxWidthDots ? *Value : 0;
}

constexpr std::array<TDrillMode, 3> DrillModes = {dmCaptured, dmSmall, dmFilled};

TDrillMode DrillModeOf(const std::string &AText) {
    for (TDrillMode Mode : DrillModes)
        if (AText == DrillModeText(Mode))
            return Mode;
    // Unknown text reads as dmCaptured, the default. Each mode's own DrillModeText reads back as
    // itself.
    return dmCaptured;
}

} // namespace

const char *DrillModeText(TDrillMode AMode) {
    switch (AMode) {
    case dmSmall:
        return "small";
    case dmFilled:
        return "filled";
    case dmCaptured:
        break;
    }
    // Any value not matched above, dmCaptured included, falls through to "captured".
    return "captured";
}

bool CorrectionInRange(std::int32_t APpm) {
    return APpm >= MinCorrection && APpm <= MaxCorrection;
}

std::string CorrectionText(std::int32_t APpm) {
    // For example, 998500 ppm divides by 10 to 99850 and prints "99.850"; 998503 keeps four
    // decimals and prints "99.8503".
    return APpm % 10 == 0 ? DecimalText(APpm / 10, 3) : DecimalText(APpm, 4);
}

TFieldValue ParseCorrectionText(const std::string &AText) {
    if (IsEmptyField(AText, "%"))
        return {0, "Type a percentage"};
    const TDecimalNumber Number = ReadDecimalNumber(AText, SkipBlanks(AText, 0));
    if (!Number.HasDigits())
        return {0, "Not a number"};
    // More than four decimals is refused, not rounded, so the value is always a whole number of
    // ppm.
    if (Number.Fraction.Count > CorrectionDecimals)
        return {0, "At most four decimals"};
    std::size_t Pos = SkipBlanks(AText, Number.End);
    // One optional "%" may follow the number, with blanks around it. Anything else left over is
    // refused.
    if (Pos < AText.size() && AText[Pos] == '%')
        Pos = SkipBlanks(AText, Pos + 1);
    if (Pos != AText.size())
        return {0, "Not a number"};
    // Four decimals as an integer: "99.85" gives 998500.
    const std::int64_t Ppm = Number.Scaled(CorrectionDecimals, std::int64_t(MaxCorrection) + 1);
    if (!CorrectionInRange(std::int32_t(Ppm)))
        return {0, OutOfRangeReason};
    return {std::int32_t(Ppm), ""};
}

TFieldValue ParseLengthText(const std::string &AText) {
    if (IsEmptyField(AText, "mm"))
        return {0, "Type the length in mm"};
    const TParsedLength Parsed = ParseTypedLength(AText, luMillimetre);
    constexpr std::int64_t Limit = 10000000; // 10 m
    if (Parsed.TooLong)
        return {0, "Too long"};
    if (!Parsed.Length)
        return {0, Parsed.Reason};
    // Micrometres, rounded half to even: a ruler reads far coarser.
    const std::int64_t Um =
        DivideRoundingHalfToEven(Parsed.Length->Picometres, PicometresPerMillimetre / 1000);
    // This catches zero, negative lengths, and lengths under half a micrometre that round to 0.
    if (Um <= 0)
        return {0, "More than 0 mm"};
    if (Um > Limit)
        return {0, "Too long"};
    return {static_cast<std::int32_t>(Um), ""};
}

TFieldValue ComposeCorrection(std::int32_t AOld, std::int32_t ANominalUm,
                              std::int32_t AMeasuredUm) {
    if (AMeasuredUm <= 0)
        return {0, "More than 0 mm"};
    const std::int64_t New =
        DivideRoundingHalfToEven(static_cast<std::int64_t>(AOld) * ANominalUm, AMeasuredUm);
    if (New < MinCorrection || New > MaxCorrection)
        return {0, "Gives " + DecimalText(DivideRoundingHalfToEven(New, 10), 3) +
                       " %: outside 95.000 to 105.000 %"};
    return {static_cast<std::int32_t>(New), ""};
}

TPrintOptions PrintOptionsFromTexts(const TPrintOptionTexts &ATexts) {
    // The indices follow PrintOptionKeys.
    return {FlagOf(ATexts[0]),       FlagOf(ATexts[1]), CorrectionOf(ATexts[2]),
            CorrectionOf(ATexts[3]), FlagOf(ATexts[4]), WidthDotsOf(ATexts[5]),
            DrillModeOf(ATexts[6])};
}

TPrintOptionTexts PrintOptionsToTexts(const TPrintOptions &AOptions) {
    // Corrections are stored as raw ppm integers, not percentages, so CorrectionOf reads them back
    // with TryParseIntegerText.
    return {AOptions.Mirror ? "1" : "0",     AOptions.Negative ? "1" : "0",
            std::to_string(AOptions.XScale), std::to_string(AOptions.YScale),
            AOptions.Artwork ? "1" : "0",    std::to_string(AOptions.WidthDots),
            DrillModeText(AOptions.Drill)};
}

std::string PrintOptionsSection(const std::string &AQueue) {
    if (AQueue.empty())
        return "pdf file";
    // A section header ends at its first "]"; "/" stands in, as no queue name holds one.
    std::string Section = "printer " + AQueue;
    // Every "]" is replaced, not only the first.
    std::replace(Section.begin(), Section.end(), ']', '/');
    return Section;
}

TPrintRect ApplyPrintOptions(const TPrintRect &ARect, const TPrintOptions &AOptions,
                             TPageOrientation AOrientation) {
    const bool Landscape = AOrientation == poLandscape;
    // In landscape the picture's x runs along the feed, so YScale corrects the width and XScale
    // the height.
    const std::int32_t Across = Landscape ? AOptions.YScale : AOptions.XScale;
    const std::int32_t Along = Landscape ? AOptions.XScale : AOptions.YScale;
    TPrintRect Result = ARect;
    // Left and Top stay put, so the correction scales about the top-left corner. The 64-bit
    // difference keeps a wide rectangle from overflowing before scaling.
    Result.Right =
        ScaledEdge(ARect.Left, std::int64_t(ARect.Right) - std::int64_t(ARect.Left), Across);
    Result.Bottom =
        ScaledEdge(ARect.Top, std::int64_t(ARect.Bottom) - std::int64_t(ARect.Top), Along);
    // The mirror comes after scaling, so the corrected width is what is reversed.
    if (AOptions.Mirror)
        std::swap(Result.Left, Result.Right);
    return Result;
}

TCutOff CutOff(const TPrintRect &ARect, std::int32_t APrintableWidth,
               std::int32_t APrintableHeight) {
    const std::int64_t Left = std::min(ARect.Left, ARect.Right);
    const std::int64_t Right = std::max(ARect.Left, ARect.Right);
    const std::int64_t Top = std::min(ARect.Top, ARect.Bottom);
    const std::int64_t Bottom = std::max(ARect.Top, ARect.Bottom);
    const auto Outside = [](std::int64_t AValue) { return std::max<std::int64_t>(AValue, 0); };
    // For example, 500 to 3000 on a width of 2480 cuts 520 at the right and nothing at the left. A
    // rectangle wholly beyond the right edge, 3000 to 4000, counts all 1000 pixels as cut.
    return {Outside(std::min<std::int64_t>(Right, 0) - Left),
            Outside(std::min<std::int64_t>(Bottom, 0) - Top),
            Outside(Right - std::max<std::int64_t>(Left, APrintableWidth)),
            Outside(Bottom - std::max<std::int64_t>(Top, APrintableHeight))};
}

std::string FitVerdict(const TPrintRect &ARect, std::int32_t ADpi, std::int32_t APrintableWidth,
                       std::int32_t APrintableHeight, const std::string &APaperName,
                       TPageOrientation AOrientation) {
    // A rectangle with no width or height is checked before any cut is measured.
    if (ARect.Left == ARect.Right || ARect.Top == ARect.Bottom)
        return NothingToPrintMessage;
    const std::string Sheet =
        APaperName + (AOrientation == poLandscape ? ", landscape" : ", portrait");
    const TCutOff Cut = CutOff(ARect, APrintableWidth, APrintableHeight);
    if (Cut.Fits())
        return "Fits on " + Sheet;
    std::string Text = "Does not fit on " + Sheet + ": ";
    bool First = true;
    // Sides are named right, bottom, left, top, skipping the uncut ones. Only the first says "cut
    // off at the".
    for (const auto &[Pixels, Side] :
         {std::pair{Cut.Right, "right"}, std::pair{Cut.Bottom, "bottom"},
          std::pair{Cut.Left, "left"}, std::pair{Cut.Top, "top"}}) {
        if (Pixels == 0)
            continue;
        Text += (First ? "" : ", ") + MillimetreText(Pixels, ADpi) +
                (First ? " cut off at the " : " at the ") + Side;
        First = false;
    }
    return Text;
}

std::string PrintedSizeText(const TPrintRect &ARect, std::int32_t ADpi) {
    const std::int64_t Width = std::abs(std::int64_t(ARect.Right) - ARect.Left);
    const std::int64_t Height = std::abs(std::int64_t(ARect.Bottom) - ARect.Top);
    const auto Mm = [&](std::int64_t APixels) {
        // Pixels x 2540 / dpi gives hundredths of a millimetre. For example, 1200 pixels at 300
        // dpi gives 10160, printed "101.60", and 4000 thousandths of an inch, printed "4.000".
        return DecimalText(DivideRoundingHalfToEven(APixels * 2540, ADpi), 2);
    };
    const auto Inch = [&](std::int64_t APixels) {
        return DecimalText(DivideRoundingHalfToEven(APixels * 1000, ADpi), 3);
    };
    return Mm(Width) + " x " + Mm(Height) + " mm (" + Inch(Width) + " x " + Inch(Height) + " in)";
}
