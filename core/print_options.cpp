// SPDX-License-Identifier: MIT
#include "core/print_options.h"

#include "core/length.h"
#include "core/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

const char *const OutOfRangeReason = "Only 95.000 to 105.000 %";

// AValue / 10^ADecimals as plain decimal text with exactly ADecimals decimals.
std::string FixedText(std::int64_t AValue, int ADecimals) {
    const bool Negative = AValue < 0;
    std::string Digits = std::to_string(Negative ? -AValue : AValue);
    if (Digits.size() <= static_cast<std::size_t>(ADecimals))
        Digits.insert(0, static_cast<std::size_t>(ADecimals) + 1 - Digits.size(), '0');
    if (ADecimals > 0)
        Digits.insert(Digits.size() - static_cast<std::size_t>(ADecimals), ".");
    return Negative ? "-" + Digits : Digits;
}

std::string Trimmed(const std::string &AText) {
    const std::size_t First = AText.find_first_not_of(' ');
    if (First == std::string::npos)
        return std::string();
    return AText.substr(First, AText.find_last_not_of(' ') - First + 1);
}

// Cuts AUnit and the blanks before it off the end of AText, where it ends with them.
std::string WithoutUnit(const std::string &AText, const std::string &AUnit) {
    const std::string Text = Trimmed(AText);
    if (Text.size() >= AUnit.size() &&
        Text.compare(Text.size() - AUnit.size(), AUnit.size(), AUnit) == 0)
        return Trimmed(Text.substr(0, Text.size() - AUnit.size()));
    return Text;
}

// A decimal number with "." or "," before at most ADecimals decimals, as an integer count of
// 10^-ADecimals; or the reason why not.
TFieldValue ParseFixed(const std::string &AText, int ADecimals, std::int64_t ALimit) {
    if (AText.empty())
        return {0, "Type a number"};
    std::size_t Pos = 0;
    const bool Negative = AText[0] == '-';
    if (AText[0] == '+' || AText[0] == '-')
        ++Pos;
    std::int64_t Value = 0;
    int Digits = 0, Decimals = -1;
    for (; Pos < AText.size(); ++Pos) {
        const char Char = AText[Pos];
        if ((Char == '.' || Char == ',') && Decimals < 0) {
            Decimals = 0;
            continue;
        }
        if (Char < '0' || Char > '9')
            return {0, "Not a number"};
        ++Digits;
        if (Decimals >= 0 && ++Decimals > ADecimals)
            return {0, "At most four decimals"};
        Value = std::min(Value * 10 + (Char - '0'), ALimit + 1); // stays far from overflow
    }
    if (Digits == 0)
        return {0, "Not a number"};
    for (int I = std::max(Decimals, 0); I < ADecimals; ++I)
        Value = std::min(Value * 10, ALimit + 1);
    if (Negative)
        Value = -Value;
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(Value, -ALimit - 1, ALimit + 1)),
            ""};
}

bool FlagOf(const std::string &AText) {
    return TryParseIntegerText(AText) == 1;
}

std::int32_t CorrectionOf(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    return Value && CorrectionInRange(*Value) ? *Value : NoCorrection;
}

// AOffset + ACount * APpm / 10^6, the product exact and rounded half to even, the sum wrapping in
// 32 bits like every integer of the program.
std::int32_t ScaledEdge(std::int32_t AOffset, std::int64_t ACount, std::int32_t APpm) {
    // |ACount| < 2^32 and |APpm| <= 2^31, so the product fits 64 bits.
    const std::int64_t Scaled = DivideRoundingHalfToEven(ACount * APpm, NoCorrection);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(AOffset) +
                                     static_cast<std::uint32_t>(Scaled));
}

std::string MillimetreText(std::int64_t APixels, std::int32_t ADpi) {
    // Tenths of a millimetre, never 0.0 for a pixel that is cut off.
    return FixedText(std::max<std::int64_t>(DivideRoundingHalfToEven(APixels * 254, ADpi), 1), 1) +
           " mm";
}

std::int32_t WidthDotsOf(const std::string &AText) {
    const std::optional<std::int32_t> Value = TryParseIntegerText(AText);
    return Value && *Value >= MinWidthDots && *Value <= MaxWidthDots ? *Value : 0;
}

constexpr std::array<TDrillMode, 3> DrillModes = {dmCaptured, dmSmall, dmFilled};

TDrillMode DrillModeOf(const std::string &AText) {
    for (TDrillMode Mode : DrillModes)
        if (AText == DrillModeText(Mode))
            return Mode;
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
    return "captured";
}

bool CorrectionInRange(std::int32_t APpm) {
    return APpm >= MinCorrection && APpm <= MaxCorrection;
}

std::string CorrectionText(std::int32_t APpm) {
    return APpm % 10 == 0 ? FixedText(APpm / 10, 3) : FixedText(APpm, 4);
}

TFieldValue ParseCorrectionText(const std::string &AText) {
    const std::string Text = WithoutUnit(AText, "%");
    if (Text.empty())
        return {0, "Type a percentage"};
    TFieldValue Result = ParseFixed(Text, 4, MaxCorrection);
    if (Result.Accepted() && !CorrectionInRange(Result.Value))
        return {0, OutOfRangeReason};
    return Result;
}

TFieldValue ParseLengthText(const std::string &AText) {
    if (WithoutUnit(AText, "mm").empty())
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
        return {0, "Gives " + FixedText(DivideRoundingHalfToEven(New, 10), 3) +
                       " %: outside 95.000 to 105.000 %"};
    return {static_cast<std::int32_t>(New), ""};
}

TPrintOptions PrintOptionsFromTexts(const TPrintOptionTexts &ATexts) {
    return {FlagOf(ATexts[0]),       FlagOf(ATexts[1]), CorrectionOf(ATexts[2]),
            CorrectionOf(ATexts[3]), FlagOf(ATexts[4]), WidthDotsOf(ATexts[5]),
            DrillModeOf(ATexts[6])};
}

TPrintOptionTexts PrintOptionsToTexts(const TPrintOptions &AOptions) {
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
    std::replace(Section.begin(), Section.end(), ']', '/');
    return Section;
}

TPrintRect ApplyPrintOptions(const TPrintRect &ARect, const TPrintOptions &AOptions,
                             TPageOrientation AOrientation) {
    const bool Landscape = AOrientation == poLandscape;
    const std::int32_t Across = Landscape ? AOptions.YScale : AOptions.XScale;
    const std::int32_t Along = Landscape ? AOptions.XScale : AOptions.YScale;
    TPrintRect Result = ARect;
    Result.Right =
        ScaledEdge(ARect.Left, std::int64_t(ARect.Right) - std::int64_t(ARect.Left), Across);
    Result.Bottom =
        ScaledEdge(ARect.Top, std::int64_t(ARect.Bottom) - std::int64_t(ARect.Top), Along);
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
    return {Outside(std::min<std::int64_t>(Right, 0) - Left),
            Outside(std::min<std::int64_t>(Bottom, 0) - Top),
            Outside(Right - std::max<std::int64_t>(Left, APrintableWidth)),
            Outside(Bottom - std::max<std::int64_t>(Top, APrintableHeight))};
}

std::string FitVerdict(const TPrintRect &ARect, std::int32_t ADpi, std::int32_t APrintableWidth,
                       std::int32_t APrintableHeight, const std::string &APaperName,
                       TPageOrientation AOrientation) {
    if (ARect.Left == ARect.Right || ARect.Top == ARect.Bottom)
        return NothingToPrintMessage;
    const std::string Sheet =
        APaperName + (AOrientation == poLandscape ? ", landscape" : ", portrait");
    const TCutOff Cut = CutOff(ARect, APrintableWidth, APrintableHeight);
    if (Cut.Fits())
        return "Fits on " + Sheet;
    std::string Text = "Does not fit on " + Sheet + ": ";
    bool First = true;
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
        return FixedText(DivideRoundingHalfToEven(APixels * 2540, ADpi), 2);
    };
    const auto Inch = [&](std::int64_t APixels) {
        return FixedText(DivideRoundingHalfToEven(APixels * 1000, ADpi), 3);
    };
    return Mm(Width) + " x " + Mm(Height) + " mm (" + Inch(Width) + " x " + Inch(Height) + " in)";
}
