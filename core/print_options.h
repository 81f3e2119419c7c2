// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"
#include "core/print_geometry.h"

#include <array>
#include <cstdint>
#include <string>

// Corrections are parts per million of the true size.
inline constexpr std::int32_t NoCorrection = 1000000;
inline constexpr std::int32_t MinCorrection = 950000;
inline constexpr std::int32_t MaxCorrection = 1050000;

// What a printer does to every print besides the true scale. XScale corrects across the paper
// feed (the sheet's width in portrait), YScale along it.
struct TPrintOptions {
    bool Mirror = false;
    bool Negative = false;
    std::int32_t XScale = NoCorrection;
    std::int32_t YScale = NoCorrection;
    // The copper solid black and everything else white, on the printer's own pixels.
    bool Artwork = false;
    // Whole printer dots added to every copper edge of the artwork, MinWidthDots to MaxWidthDots.
    std::int32_t WidthDots = 0;
    TDrillMode Drill = dmCaptured;

    bool operator==(const TPrintOptions &) const = default;
};

bool CorrectionInRange(std::int32_t APpm);

// A typed value, or the short reason why it was refused (then Value is 0).
struct TFieldValue {
    std::int32_t Value = 0;
    std::string Reason;

    bool Accepted() const { return Reason.empty(); }
};

// "99.850": three decimals, and a fourth where the correction needs it ("99.8503").
std::string CorrectionText(std::int32_t APpm);
// A percentage such as "99.85", "99,850" or "99.850 %" as parts per million, within the range.
TFieldValue ParseCorrectionText(const std::string &AText);

// The test page's two lines, in micrometres: across and along the paper.
inline constexpr std::int32_t TestLineAcrossUm = 150000;
inline constexpr std::int32_t TestLineAlongUm = 200000;

// A measured length such as "149.6", "149,6 mm" or "5.9 in" (ParseTypedLength, millimetres
// where no unit is given) in micrometres, greater than zero.
TFieldValue ParseLengthText(const std::string &AText);
// The correction that makes a line printed with AOld measure ANominalUm instead of AMeasuredUm:
// AOld * nominal / measured, rounded half to even to whole ppm; refused outside the range.
TFieldValue ComposeCorrection(std::int32_t AOld, std::int32_t ANominalUm, std::int32_t AMeasuredUm);

// The keys of a printer's section, and their value texts in this order.
inline constexpr std::array<const char *, 7> PrintOptionKeys = {
    "mirror", "negative", "xscale", "yscale", "artwork", "widthdots", "drill"};
using TPrintOptionTexts = std::array<std::string, 7>;

// "captured", "small", "filled"
const char *DrillModeText(TDrillMode AMode);

// Each missing, invalid or out-of-range value reads as its default.
TPrintOptions PrintOptionsFromTexts(const TPrintOptionTexts &ATexts);
TPrintOptionTexts PrintOptionsToTexts(const TPrintOptions &AOptions);

// "printer <queue>", a "]" in the name written "/"; the empty queue stands for the PDF file
// destination, "pdf file", which no queue can take (a CUPS queue name has no blanks or "/").
std::string PrintOptionsSection(const std::string &AQueue);

// The print rectangle with the correction applied about its top-left corner, then, for a
// mirror, left and right swapped. On a landscape page the picture's x runs along the paper.
TPrintRect ApplyPrintOptions(const TPrintRect &ARect, const TPrintOptions &AOptions,
                             TPageOrientation AOrientation);

// Device pixels of a print rectangle that fall outside the printable area, per side.
struct TCutOff {
    std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool Fits() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
};
TCutOff CutOff(const TPrintRect &ARect, std::int32_t APrintableWidth,
               std::int32_t APrintableHeight);

// "Fits on A4, portrait" or "Does not fit on A4, portrait: 12.4 mm cut off at the right, 3.0 mm
// at the bottom"; NothingToPrintMessage for an empty rectangle. ADpi is the device's (> 0).
std::string FitVerdict(const TPrintRect &ARect, std::int32_t ADpi, std::int32_t APrintableWidth,
                       std::int32_t APrintableHeight, const std::string &APaperName,
                       TPageOrientation AOrientation);
// "101.60 x 76.20 mm (4.000 x 3.000 in)"
std::string PrintedSizeText(const TPrintRect &ARect, std::int32_t ADpi);
