// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Print-ready artwork: the copper of a capture solid black and everything else white, resampled
// onto the printer's own pixels by area and thresholded at half, so that every edge lands on the
// nearest printer pixel boundary.

// Colours are 0xRRGGBB; any alpha above them is ignored.
using TColours = std::vector<std::uint32_t>;

// "#c87533,#ffd700", lower-case hex, in the given order.
std::string CopperText(const TColours &AColours);
// The colours of such a text; nothing for an empty or malformed one, which reads as no copper.
std::optional<TColours> ParseCopperText(const std::string &AText);

// Coverage of a pixel by copper: 0 none, CoverageOne all of it.
inline constexpr int CoverageOne = 255;

// Two colours this close in every channel are the same flat colour.
inline constexpr int ArtworkColourTolerance = 24;

// How much of a pixel of colour AColour is copper, given the copper colours and the capture's
// other main colours. A colour within the tolerance of a main colour is wholly that one; a
// colour on the line between a copper colour and another main colour (an anti-aliased edge) is
// copper by the share of the copper colour in it; anything else counts as the main colour
// nearest to it.
int CopperCoverage(std::uint32_t AColour, const TColours &ACopper, const TColours &AOthers);

// CopperCoverage with the answers remembered: a capture has few colours, and every pixel asks.
class TCopperClasses {
public:
    TCopperClasses(TColours ACopper, TColours AOthers);
    int Coverage(std::uint32_t AColour);
    // The coverage of each of ACount pixels.
    void Coverages(const std::uint32_t *APixels, std::size_t ACount, std::uint8_t *ACoverage);

private:
    TColours FCopper, FOthers;
    // Direct-mapped: colour in the low 24 bits, coverage above them, 0xffffffff for none.
    std::vector<std::uint32_t> FCache;
};

// A colour of a capture and the pixels it covers (its blends within the tolerance included).
struct TColourArea {
    std::uint32_t Colour;
    std::uint64_t Pixels;
    bool operator==(const TColourArea &) const = default;
};

// The capture's main colours, commonest first: colours within the tolerance of a commoner one
// count as it, only those covering at least 1/1000 of the pixels are main ones, none that is a
// blend of two others, at most MaxMainColours of them. AHistogram: each exact colour with its pixel
// count, in any order.
inline constexpr std::size_t MaxMainColours = 16;
std::vector<TColourArea> MainColours(const std::vector<TColourArea> &AHistogram);

// What becomes of holes in copper. A hole is a region of non-copper wholly enclosed by copper
// whose extent is at most MaxDrillHoleMm both across and down.
enum TDrillMode { dmCaptured, dmSmall, dmFilled };
inline constexpr double MaxDrillHoleMm = 2.0;
// The guide a small hole leaves for the drill: a hole of this diameter at the hole's centre.
inline constexpr double DrillGuideMm = 0.4;

// Whole printer dots added to (or, negative, taken from) every copper edge.
inline constexpr int MinWidthDots = -3;
inline constexpr int MaxWidthDots = 3;

// The rows of a capture as 0xAARRGGBB pixels; the pointer stays valid until the next call.
using TCaptureRows = std::function<const std::uint32_t *(int ARow)>;

// A hole of the capture in capture pixels: the runs of pixels it fills, and its centre.
struct THole {
    struct TRun {
        int Row, First, Last; // pixels First to Last of Row
    };
    std::vector<TRun> Runs;
    double CentreColumn, CentreRow; // in pixels from the capture's top-left corner
};

inline constexpr int MinHoleExtent = 3;
// The holes of a capture of AWidth x AHeight pixels whose copper is AClasses: at most
// AMaxExtent and at least MinHoleExtent pixels across and down. Reads every row once and keeps two
// bits a pixel.
std::vector<THole> FindHoles(int AWidth, int AHeight, const TCaptureRows &ARows,
                             TCopperClasses &AClasses, int AMaxExtent);

// Everything that decides the printed artwork.
struct TArtworkJob {
    int CaptureWidth = 0, CaptureHeight = 0;
    // The capture drawn into this rectangle of printer pixels, as a colour print draws it:
    // a right left of the left mirrors it.
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int32_t PrinterDpi = 0;
    int WidthDots = 0;
    bool Negative = false;
    TDrillMode Drill = dmCaptured;
    // Only with dmSmall or dmFilled: the holes, as FindHoles gives them.
    std::vector<THole> Holes;
};

// Renders a job band by band: printer rows of the box from min(Top, Bottom) to max(Top,
// Bottom), printer columns from min(Left, Right) to max(Left, Right); ink is black.
class TArtworkRenderer {
public:
    TArtworkRenderer(const TArtworkJob &AJob, TCaptureRows ARows, TCopperClasses &AClasses);

    int Width() const { return FBoxWidth; }
    int Height() const { return FBoxHeight; }
    // The box's rows AFirst to AFirst + ACount - 1 (counted from its top) as one byte a pixel,
    // 1 for ink, each row AWidth bytes from the last. Bands must come top to bottom.
    void RenderBand(int AFirst, int ACount, std::uint8_t *APixels, std::ptrdiff_t AStride);

private:
    // 1 where a pixel of the box row is at least half copper, before the width correction.
    void ThresholdedRow(int ABoxRow, std::uint8_t *ACopper);
    void CaptureCoverageRow(int ACaptureRow, std::uint8_t *ACoverage);

    TArtworkJob FJob;
    TCaptureRows FRows;
    TCopperClasses &FClasses;
    int FBoxLeft = 0, FBoxTop = 0, FBoxWidth = 0, FBoxHeight = 0;
    // Each box column's span in capture columns (fractional).
    std::vector<double> FColumnStart, FColumnEnd;
    std::vector<float> FSum;
    std::vector<double> FPrefix;
    std::vector<std::uint8_t> FCoverage;
    // Hole runs by capture row, each widened by a pixel all round so no rim of blend remains.
    std::vector<std::vector<std::pair<int, int>>> FHoleRuns;
    // The previous band's thresholded rows, from box row FWindowFirst on.
    std::vector<std::vector<std::uint8_t>> FWindow;
    int FWindowFirst = 0;
};

// Packs ACount bytes (1 for ink) into bits, the first pixel in the high bit, ink as AInkBit.
void PackInk(const std::uint8_t *APixels, int ACount, std::uint8_t *ABits, int AInkBit);

// The test page's ladder: lines of these widths, printed at each width correction.
inline constexpr std::array<int, 4> LadderLineWidthsUm = {200, 250, 300, 500};
// A line AWidthUm wide drawn at ADpi with AWidthDots of correction: its width in whole dots.
int LadderLineDots(int AWidthUm, std::int32_t ADpi, int AWidthDots);
