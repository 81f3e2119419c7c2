// SPDX-License-Identifier: MIT
#include "core/artwork.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Only the low 24 bits of a pixel are compared, cached or printed; the top byte is ignored
// everywhere below.
constexpr std::uint32_t ColourMask = 0xffffff;
// Marks an empty cache slot; a filled slot holds the colour in its low 24 bits and its coverage in
// the top 8.
constexpr std::uint32_t NoEntry = 0xffffffff;

// Shifts 0, 8 and 16 give the three colour bytes of a pixel.
int Channel(std::uint32_t AColour, int AShift) {
    return static_cast<int>((AColour >> AShift) & 0xff);
}

// The largest difference in any one channel: 0x102030 against 0x152a30 differs by 0, 10 and 5, so
// the distance is 10.
int Distance(std::uint32_t A, std::uint32_t B) {
    int Most = 0;
    for (int Shift : {0, 8, 16})
        Most = std::max(Most, std::abs(Channel(A, Shift) - Channel(B, Shift)));
    return Most;
}

// Where AColour lies on the line from AFrom (0) to ATo (1), clamped to the segment, and how far
// off the line it is in the worst channel.
std::pair<double, double> OnSegment(std::uint32_t AColour, std::uint32_t AFrom, std::uint32_t ATo) {
    // Fraction is the projection of AColour minus AFrom onto ATo minus AFrom: from 0x000000 to
    // 0x0000c8 with colour 0x000032, Along is 200 × 50 = 10000 and Length 40000, so Fraction is
    // 0.25 and Off is 0.
    double Along = 0, Length = 0;
    for (int Shift : {0, 8, 16}) {
        const double Span = Channel(ATo, Shift) - Channel(AFrom, Shift);
        Along += Span * (Channel(AColour, Shift) - Channel(AFrom, Shift));
        Length += Span * Span;
    }
    // Equal ends give Length 0; Fraction is then 0 and Off is just the distance to AFrom.
    const double Fraction = Length == 0 ? 0 : std::clamp(Along / Length, 0.0, 1.0);
    double Off = 0;
    for (int Shift : {0, 8, 16}) {
        const double Expected =
            Channel(AFrom, Shift) + Fraction * (Channel(ATo, Shift) - Channel(AFrom, Shift));
        Off = std::max(Off, std::abs(Expected - Channel(AColour, Shift)));
    }
    return {Fraction, Off};
}

// A pixel at exactly half of CoverageOne or more counts as copper.
bool IsCopper(int ACoverage) {
    return 2 * ACoverage >= CoverageOne;
}

// Multiplies by an odd constant, drops the low 8 bits and masks; ASize must be a power of two for
// the mask to reach every slot, and the constructor uses 1 << 16.
std::size_t CacheSlot(std::uint32_t AColour, std::size_t ASize) {
    return (AColour * 0x9E3779B1u >> 8) & (ASize - 1);
}

// The fraction of [ALow, AHigh) that lies in the unit cell [ACell, ACell + 1).
double Overlap(double ALow, double AHigh, int ACell) {
    // Overlap(2.5, 4.2, 3) is min(4.2, 4) − max(2.5, 3) = 1, and Overlap(2.5, 4.2, 4) is 0.2; a
    // cell outside the interval gives 0.
    return std::max(0.0, std::min(AHigh, ACell + 1.0) - std::max(ALow, double(ACell)));
}

// Two bits a pixel for the hole search: copper, and already reached.
class TBitPlane {
public:
    // One bit a pixel in row-major order, 64 to a word, rounded up: a 10 × 10 plane needs 100
    // bits, so two words.
    TBitPlane(int AWidth, int AHeight)
        : FWidth(AWidth), FBits((std::size_t(AWidth) * std::size_t(AHeight) + 63) / 64) {}
    // There is no bounds check: callers keep AX in [0, width) and AY in [0, height).
    bool Get(int AX, int AY) const {
        const std::size_t I = std::size_t(AY) * std::size_t(FWidth) + std::size_t(AX);
        return (FBits[I / 64] >> (I % 64)) & 1;
    }
    void Set(int AX, int AY) {
        const std::size_t I = std::size_t(AY) * std::size_t(FWidth) + std::size_t(AX);
        FBits[I / 64] |= std::uint64_t(1) << (I % 64);
    }

private:
    int FWidth;
    std::vector<std::uint64_t> FBits;
};

} // namespace

// Each colour is written as '#' and six lower-case hex digits of its low 24 bits, joined by commas
// without spaces, the form ParseCopperText reads back.
std::string CopperText(const TColours &AColours) {
    std::string Text;
    for (std::uint32_t Colour : AColours) {
        // Eight bytes hold the '#', six digits and the terminating zero.
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "#%06x", Colour & ColourMask);
        Text += (Text.empty() ? "" : ",") + std::string(Hex);
    }
    return Text;
}

// Any bad item rejects the whole text: an empty string, a trailing comma or an item that is not
// '#' and six hex digits gives nullopt; spaces around items are trimmed and duplicates keep their
// first place.
std::optional<TColours> ParseCopperText(const std::string &AText) {
    TColours Colours;
    std::size_t Start = 0;
    // The <= makes text ending in a comma yield a final empty item, which then fails the check.
    while (Start <= AText.size()) {
        std::size_t End = AText.find(',', Start);
        if (End == std::string::npos)
            End = AText.size();
        std::string Item = AText.substr(Start, End - Start);
        const auto First = Item.find_first_not_of(' ');
        const auto Last = Item.find_last_not_of(' ');
        Item = First == std::string::npos ? std::string() : Item.substr(First, Last - First + 1);
        if (Item.size() != 7 || Item[0] != '#' ||
            Item.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            return std::nullopt;
        // stoul cannot throw here, since the six characters were already checked as hex digits.
        const std::uint32_t Colour = std::uint32_t(std::stoul(Item.substr(1), nullptr, 16));
        if (std::find(Colours.begin(), Colours.end(), Colour) == Colours.end())
            Colours.push_back(Colour);
        Start = End + 1;
    }
    return Colours;
}

// The result runs from 0 for a non-copper colour to CoverageOne for copper, with blends of copper
// and another colour in between.
int CopperCoverage(std::uint32_t AColour, const TColours &ACopper, const TColours &AOthers) {
    AColour &= ColourMask;
    // The nearest main colour first: a flat colour is what it looks like.
    int Nearest = 256;
    int NearestCoverage = 0;
    // Copper is searched first with a strict <, so a colour exactly as near to a copper colour as
    // to another takes the copper coverage.
    for (const auto &[Colours, Coverage] :
         {std::pair{&ACopper, CoverageOne}, std::pair{&AOthers, 0}})
        for (std::uint32_t Main : *Colours)
            if (const int Here = Distance(AColour, Main & ColourMask); Here < Nearest) {
                Nearest = Here;
                NearestCoverage = Coverage;
            }
    // Within tolerance of the nearest main colour the pixel is flat and takes that colour's
    // coverage whole.
    if (Nearest <= ArtworkColourTolerance)
        return NearestCoverage;
    // A blend: the pair of main colours whose line passes nearest. Only a blend of copper with
    // something else is partly copper.
    double BestOff = ArtworkColourTolerance + 0.5;
    // If no pair's line passes close enough, the nearest main colour's coverage stands even though
    // it lies beyond tolerance.
    int BestCoverage = NearestCoverage;
    std::vector<std::pair<std::uint32_t, bool>> All;
    for (std::uint32_t Colour : ACopper)
        All.emplace_back(Colour & ColourMask, true);
    for (std::uint32_t Colour : AOthers)
        All.emplace_back(Colour & ColourMask, false);
    // Every pair is tried, including two copper colours (coverage whole) and two others (none).
    for (std::size_t I = 0; I < All.size(); ++I)
        for (std::size_t J = I + 1; J < All.size(); ++J) {
            const auto [FromColour, FromCopper] = All[I];
            const auto [ToColour, ToCopper] = All[J];
            const auto [Fraction, Off] = OnSegment(AColour, FromColour, ToColour);
            if (Off >= BestOff)
                continue;
            BestOff = Off;
            // From copper towards another colour at Fraction 0.25 is 0.75 copper, so the coverage
            // is lround(0.75 × CoverageOne).
            const double Copper = FromCopper == ToCopper ? (FromCopper ? 1.0 : 0.0)
                                  : ToCopper             ? Fraction
                                                         : 1.0 - Fraction;
            BestCoverage = static_cast<int>(std::lround(Copper * CoverageOne));
        }
    return BestCoverage;
}

// 65536 slots, all empty at first.
TCopperClasses::TCopperClasses(TColours ACopper, TColours AOthers)
    : FCopper(std::move(ACopper)), FOthers(std::move(AOthers)), FCache(1 << 16, NoEntry) {}

// The coverage must fit the top byte of the slot; a colour hashing to a filled slot of another
// colour replaces it.
int TCopperClasses::Coverage(std::uint32_t AColour) {
    AColour &= ColourMask;
    std::uint32_t &Entry = FCache[CacheSlot(AColour, FCache.size())];
    if (Entry != NoEntry && (Entry & ColourMask) == AColour)
        return static_cast<int>(Entry >> 24);
    const int Coverage = CopperCoverage(AColour, FCopper, FOthers);
    Entry = AColour | (std::uint32_t(Coverage) << 24);
    return Coverage;
}

// ACoverage must hold ACount bytes; the coverage is truncated to a byte like the cached value.
void TCopperClasses::Coverages(const std::uint32_t *APixels, std::size_t ACount,
                               std::uint8_t *ACoverage) {
    // No masked colour equals NoEntry, so the first pixel is always looked up.
    std::uint32_t Previous = NoEntry;
    std::uint8_t PreviousCoverage = 0;
    for (std::size_t I = 0; I < ACount; ++I) {
        // Runs of one colour are the rule in a capture.
        const std::uint32_t Colour = APixels[I] & ColourMask;
        if (Colour != Previous) {
            Previous = Colour;
            PreviousCoverage = static_cast<std::uint8_t>(Coverage(Colour));
        }
        ACoverage[I] = PreviousCoverage;
    }
}

// Returns groups of near colours with their pixel counts summed, largest first.
std::vector<TColourArea> MainColours(const std::vector<TColourArea> &AHistogram) {
    std::vector<TColourArea> Sorted = AHistogram;
    // A stable sort keeps histogram order among equal counts, so the same histogram always gives
    // the same groups.
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const TColourArea &A, const TColourArea &B) {
        return A.Pixels > B.Pixels;
    });
    std::uint64_t Total = 0;
    std::vector<TColourArea> Main;
    constexpr std::size_t MaxCandidates = 256;
    // Each colour joins the first group within tolerance, so the most common colour of a group
    // names it; after 256 groups new distinct colours are dropped but still counted in Total.
    for (const TColourArea &Entry : Sorted) {
        Total += Entry.Pixels;
        const auto Near = std::find_if(Main.begin(), Main.end(), [&](const TColourArea &AMain) {
            return Distance(AMain.Colour, Entry.Colour) <= ArtworkColourTolerance;
        });
        if (Near != Main.end())
            Near->Pixels += Entry.Pixels;
        else if (Main.size() < MaxCandidates)
            Main.push_back({Entry.Colour & ColourMask, Entry.Pixels});
    }
    std::stable_sort(Main.begin(), Main.end(), [](const TColourArea &A, const TColourArea &B) {
        return A.Pixels > B.Pixels;
    });
    // Groups under a thousandth of all pixels are dropped: of 1,000,000 pixels, a group of 999
    // goes.
    std::erase_if(Main, [&](const TColourArea &A) { return A.Pixels * 1000 < Total; });
    // Anti-aliased edges make many pixels of blends, more than a thin colour's own at times; a
    // blend of two other main colours is no colour of its own, and as one it would take the
    // edges it lies on.
    std::vector<TColourArea> Kept;
    // Each candidate is tested against pairs of all groups, including ones that are themselves
    // dropped as blends; Fraction must lie strictly inside (0, 1), so a colour at an end of a line
    // is kept.
    for (const TColourArea &Candidate : Main) {
        bool Blend = false;
        for (std::size_t I = 0; I < Main.size() && !Blend; ++I)
            for (std::size_t J = I + 1; J < Main.size() && !Blend; ++J) {
                if (Main[I].Colour == Candidate.Colour || Main[J].Colour == Candidate.Colour)
                    continue;
                const auto [Fraction, Off] =
                    OnSegment(Candidate.Colour, Main[I].Colour, Main[J].Colour);
                Blend = Fraction > 0 && Fraction < 1 && Off <= ArtworkColourTolerance;
            }
        if (!Blend)
            Kept.push_back(Candidate);
    }
    Main = std::move(Kept);
    // The cap comes after the blend test, keeping the largest groups.
    if (Main.size() > MaxMainColours)
        Main.resize(MaxMainColours);
    return Main;
}

// Holes are regions of non-copper pixels joined through their four neighbours that touch no edge
// of the capture, fit in AMaxExtent both ways and are at least MinHoleExtent both ways; ARows(Y)
// gives row Y of AWidth pixels.
std::vector<THole> FindHoles(int AWidth, int AHeight, const TCaptureRows &ARows,
                             TCopperClasses &AClasses, int AMaxExtent) {
    std::vector<THole> Holes;
    if (AWidth <= 0 || AHeight <= 0)
        return Holes;
    TBitPlane Copper(AWidth, AHeight), Reached(AWidth, AHeight);
    for (int Y = 0; Y < AHeight; ++Y) {
        const std::uint32_t *Row = ARows(Y);
        for (int X = 0; X < AWidth; ++X)
            if (IsCopper(AClasses.Coverage(Row[X])))
                Copper.Set(X, Y);
    }
    // A pixel is open while it is neither copper nor reached.
    const auto Open = [&](int AX, int AY) { return !Copper.Get(AX, AY) && !Reached.Get(AX, AY); };
    std::vector<std::pair<int, int>> Stack;
    for (int Y = 0; Y < AHeight; ++Y)
        for (int X = 0; X < AWidth; ++X) {
            if (!Open(X, Y))
                continue;
            // The whole region is reached, however large, so that no part of it is taken for
            // a hole later; its runs are kept only while it may still be one.
            THole Hole;
            bool Small = true;
            int Left = X, Right = X, Top = Y, Bottom = Y;
            double SumX = 0, SumY = 0, Area = 0;
            // Scan-line fill: each popped seed grows into the widest open run on its row, the run
            // is marked reached, and one seed is pushed for each open stretch on the rows above
            // and below.
            Stack.assign(1, {X, Y});
            while (!Stack.empty()) {
                const auto [SeedX, SeedY] = Stack.back();
                Stack.pop_back();
                // A seed may be pushed twice or reached through another run before it is popped;
                // it is skipped then.
                if (!Open(SeedX, SeedY))
                    continue;
                int First = SeedX, Last = SeedX;
                while (First > 0 && Open(First - 1, SeedY))
                    --First;
                while (Last + 1 < AWidth && Open(Last + 1, SeedY))
                    ++Last;
                for (int I = First; I <= Last; ++I)
                    Reached.Set(I, SeedY);
                for (int Next : {SeedY - 1, SeedY + 1}) {
                    if (Next < 0 || Next >= AHeight)
                        continue;
                    for (int I = First; I <= Last; ++I)
                        if (Open(I, Next) && (I == First || !Open(I - 1, Next)))
                            Stack.emplace_back(I, Next);
                }
                // Once the region cannot be a hole, the fill goes on only to mark it reached.
                if (!Small)
                    continue;
                Left = std::min(Left, First);
                Right = std::max(Right, Last);
                Top = std::min(Top, SeedY);
                Bottom = std::max(Bottom, SeedY);
                // A run touching the capture's border may belong to a region reaching outside it,
                // so such a region is no hole.
                if (First == 0 || Last == AWidth - 1 || SeedY == 0 || SeedY == AHeight - 1 ||
                    Right - Left + 1 > AMaxExtent || Bottom - Top + 1 > AMaxExtent) {
                    Small = false;
                    Hole.Runs.clear();
                    continue;
                }
                const double Count = Last - First + 1;
                // The run's pixel centres are First + 0.5 to Last + 0.5; with First 3 and Last 5
                // they are 3.5, 4.5 and 5.5, summing to 3 × 9 / 2 = 13.5.
                SumX += Count * (First + Last + 1) / 2.0;
                SumY += Count * (SeedY + 0.5);
                Area += Count;
                Hole.Runs.push_back({SeedY, First, Last});
            }
            // A speck of blend inside copper is no hole.
            if (Small && Right - Left + 1 >= MinHoleExtent && Bottom - Top + 1 >= MinHoleExtent) {
                // The centre is the mean of the pixel centres; Area is above zero, as a small
                // region keeps at least its first run.
                Hole.CentreColumn = SumX / Area;
                Hole.CentreRow = SumY / Area;
                Holes.push_back(std::move(Hole));
            }
        }
    return Holes;
}

// Left to Right in output pixels spans the whole capture width and Top to Bottom its height; Right
// below Left gives a negative Scale, a mirrored picture.
TArtworkRenderer::TArtworkRenderer(const TArtworkJob &AJob, TCaptureRows ARows,
                                   TCopperClasses &AClasses)
    : FJob(AJob), FRows(std::move(ARows)), FClasses(AClasses) {
    FBoxLeft = std::min(FJob.Left, FJob.Right);
    FBoxTop = std::min(FJob.Top, FJob.Bottom);
    FBoxWidth = std::abs(FJob.Right - FJob.Left);
    FBoxHeight = std::abs(FJob.Bottom - FJob.Top);
    if (FJob.CaptureWidth <= 0 || FJob.CaptureHeight <= 0)
        FBoxWidth = FBoxHeight = 0;
    FJob.WidthDots = std::clamp(FJob.WidthDots, MinWidthDots, MaxWidthDots);
    // When Right equals Left the box has no columns, so this Scale is never used.
    const double Scale = double(FJob.CaptureWidth) / (double(FJob.Right) - FJob.Left);
    FColumnStart.resize(std::size_t(FBoxWidth));
    FColumnEnd.resize(std::size_t(FBoxWidth));
    // Each box column covers a capture interval: with Left 100, Right 300 and a capture 1000 wide,
    // Scale is 5 and box column 0 covers capture columns 0 to 5.
    for (int Column = 0; Column < FBoxWidth; ++Column) {
        const double A = (double(FBoxLeft) + Column - FJob.Left) * Scale;
        const double B = (double(FBoxLeft) + Column + 1 - FJob.Left) * Scale;
        FColumnStart[std::size_t(Column)] =
            std::clamp(std::min(A, B), 0.0, double(FJob.CaptureWidth));
        FColumnEnd[std::size_t(Column)] =
            std::clamp(std::max(A, B), 0.0, double(FJob.CaptureWidth));
    }
    FSum.resize(std::size_t(std::max(FJob.CaptureWidth, 0)));
    FPrefix.resize(FSum.size() + 1);
    FCoverage.resize(FSum.size());
    // Unless the drill mode is dmCaptured, each hole's runs, widened by a pixel all round, are
    // later filled as copper, so holes print solid.
    if (FJob.Drill != dmCaptured) {
        FHoleRuns.resize(std::size_t(std::max(FJob.CaptureHeight, 0)));
        for (const THole &Hole : FJob.Holes)
            for (const THole::TRun &Run : Hole.Runs)
                for (int Row = Run.Row - 1; Row <= Run.Row + 1; ++Row)
                    if (Row >= 0 && Row < FJob.CaptureHeight)
                        FHoleRuns[std::size_t(Row)].emplace_back(
                            std::max(Run.First - 1, 0),
                            std::min(Run.Last + 1, FJob.CaptureWidth - 1));
    }
}

// ACoverage must hold CaptureWidth bytes.
void TArtworkRenderer::CaptureCoverageRow(int ACaptureRow, std::uint8_t *ACoverage) {
    FClasses.Coverages(FRows(ACaptureRow), std::size_t(FJob.CaptureWidth), ACoverage);
    if (!FHoleRuns.empty())
        for (const auto &[First, Last] : FHoleRuns[std::size_t(ACaptureRow)])
            std::fill(ACoverage + First, ACoverage + Last + 1, std::uint8_t(CoverageOne));
}

// Each capture row within the box row's interval adds its coverage weighted by its overlap; prefix
// sums then give each column's mean over its own interval.
void TArtworkRenderer::ThresholdedRow(int ABoxRow, std::uint8_t *ACopper) {
    std::fill(FSum.begin(), FSum.end(), 0.0f);
    const double Scale = double(FJob.CaptureHeight) / (double(FJob.Bottom) - FJob.Top);
    const double A = (double(FBoxTop) + ABoxRow - FJob.Top) * Scale;
    const double B = (double(FBoxTop) + ABoxRow + 1 - FJob.Top) * Scale;
    const double Low = std::clamp(std::min(A, B), 0.0, double(FJob.CaptureHeight));
    const double High = std::clamp(std::max(A, B), 0.0, double(FJob.CaptureHeight));
    const double Span = High - Low;
    if (Span <= 0) {
        std::fill(ACopper, ACopper + FBoxWidth, 0);
        return;
    }
    // With Low 2.5 and High 4.2 the span is 1.7, so rows 2, 3 and 4 weigh 0.5, 1 and 0.2 over 1.7.
    for (int Row = int(std::floor(Low)); Row < FJob.CaptureHeight && Row < High; ++Row) {
        const float Weight = float(Overlap(Low, High, Row) / Span);
        if (Weight <= 0)
            continue;
        CaptureCoverageRow(Row, FCoverage.data());
        for (std::size_t I = 0; I < FSum.size(); ++I)
            FSum[I] += Weight * FCoverage[I];
    }
    FPrefix[0] = 0;
    for (std::size_t I = 0; I < FSum.size(); ++I)
        FPrefix[I + 1] = FPrefix[I] + FSum[I];
    // The integral of the row's coverage from 0 to AAt.
    const auto Integral = [&](double AAt) {
        // Coverage is taken as even across each cell, so the integral grows linearly inside a
        // cell.
        const std::size_t Cell = std::min(std::size_t(AAt), FSum.size());
        return Cell == FSum.size() ? FPrefix[Cell] : FPrefix[Cell] + (AAt - Cell) * FSum[Cell];
    };
    for (int Column = 0; Column < FBoxWidth; ++Column) {
        const double Start = FColumnStart[std::size_t(Column)];
        const double End = FColumnEnd[std::size_t(Column)];
        const double Mean = End > Start ? (Integral(End) - Integral(Start)) / (End - Start) : 0;
        // A pixel half covered is copper; rounding in the sums must not tip an exact half.
        ACopper[Column] = Mean * 2 >= CoverageOne * (1 - 1e-9) ? 1 : 0;
    }
}

void TArtworkRenderer::RenderBand(int AFirst, int ACount, std::uint8_t *APixels,
                                  std::ptrdiff_t AStride) {
    const int Reach = std::abs(FJob.WidthDots);
    const std::size_t Width = std::size_t(FBoxWidth);
    // Thresholded rows from a row above the band, less the correction's reach, to a row below
    // it, plus the reach; the ones the previous band already made are reused.
    const int WantFirst = AFirst - 1 - Reach;
    // With AFirst 100, ACount 32 and Reach 2, the window runs from box row 97 for 38 rows, to row
    // 134.
    const int WantCount = ACount + 2 + 2 * Reach;
    std::vector<std::vector<std::uint8_t>> Window(std::size_t(std::max(WantCount, 0)));
    for (int I = 0; I < WantCount; ++I) {
        const int Row = WantFirst + I;
        const int Kept = Row - FWindowFirst;
        // Rows the previous band made are moved over; any other row is made afresh, and rows
        // outside the box stay without copper.
        if (Kept >= 0 && Kept < int(FWindow.size()) && !FWindow[std::size_t(Kept)].empty()) {
            Window[std::size_t(I)] = std::move(FWindow[std::size_t(Kept)]);
            continue;
        }
        Window[std::size_t(I)].assign(Width, 0);
        if (Row >= 0 && Row < FBoxHeight)
            ThresholdedRow(Row, Window[std::size_t(I)].data());
    }
    // A disc of Reach dots: each row offset reaches that far across.
    std::vector<int> Across(std::size_t(2 * Reach + 1));
    // Across[Dy + Reach] is floor(sqrt(Reach² − Dy²)): Reach 2 gives 0, 1, 2, 1, 0.
    for (int Dy = -Reach; Dy <= Reach; ++Dy)
        Across[std::size_t(Dy + Reach)] =
            int(std::floor(std::sqrt(double(Reach * Reach - Dy * Dy))));

    // The corrected rows from the one above the band to the one below it.
    std::vector<std::vector<std::uint8_t>> Corrected(std::size_t(ACount + 2));
    for (int I = 0; I < ACount + 2; ++I) {
        const int Row = AFirst - 1 + I;
        std::vector<std::uint8_t> &Out = Corrected[std::size_t(I)];
        if (Row < 0 || Row >= FBoxHeight) {
            Out.assign(Width, 0); // beyond the box there is no copper
            continue;
        }
        if (Reach == 0) {
            Out = Window[std::size_t(I + Reach)];
            continue;
        }
        // Widening: any copper within the disc; narrowing: all of it copper.
        const std::uint8_t Found = FJob.WidthDots > 0 ? 1 : 0;
        // Widening marks a dot copper if any copper lies in the disc, narrowing keeps it copper
        // only if all of it is; a dot stops being searched once decided.
        Out.assign(Width, std::uint8_t(1 - Found));
        for (int Dy = -Reach; Dy <= Reach; ++Dy) {
            const int R = Across[std::size_t(Dy + Reach)];
            const std::uint8_t *Source = Window[std::size_t(I + Reach + Dy)].data();
            for (int X = 0; X < FBoxWidth; ++X) {
                if (Out[std::size_t(X)] == Found)
                    continue;
                // The search reaches one dot past each side of the box, where there is no copper,
                // so narrowing also wears copper off at the box's edges.
                for (int At = std::max(X - R, -1); At <= std::min(X + R, FBoxWidth); ++At) {
                    const std::uint8_t Here = At < 0 || At >= FBoxWidth ? 0 : Source[At];
                    if (Here == Found) {
                        Out[std::size_t(X)] = Found;
                        break;
                    }
                }
            }
        }
    }

    // Holes' centres and the guide's radius, in box pixels.
    const double GuideRadius = DrillGuideMm / 2 / 25.4 * std::abs(FJob.PrinterDpi);
    // Box pixels per capture pixel, used to place hole centres in the box.
    const double ScaleX = (double(FJob.Right) - FJob.Left) / FJob.CaptureWidth;
    const double ScaleY = (double(FJob.Bottom) - FJob.Top) / FJob.CaptureHeight;
    // Each output row is made from three corrected rows: the one above, its own and the one below.
    for (int I = 0; I < ACount; ++I) {
        std::uint8_t *Out = APixels + AStride * I;
        const std::uint8_t *Above = Corrected[std::size_t(I)].data();
        const std::uint8_t *Centre = Corrected[std::size_t(I + 1)].data();
        const std::uint8_t *Below = Corrected[std::size_t(I + 2)].data();
        // A dot unlike all four of its neighbours is a speck a printer cannot hold: it takes
        // their colour.
        for (int X = 0; X < FBoxWidth; ++X) {
            const std::uint8_t Here = Centre[X];
            const std::uint8_t Left = X > 0 ? Centre[X - 1] : 0;
            const std::uint8_t Right = X + 1 < FBoxWidth ? Centre[X + 1] : 0;
            // Neighbours are read from the corrected rows, not from the output, so a removed speck
            // does not affect the dots beside it.
            Out[X] = Left != Here && Right != Here && Above[X] != Here && Below[X] != Here
                         ? std::uint8_t(1 - Here)
                         : Here;
        }
        // dmSmall clears a disc of GuideRadius at each hole's centre, taking every column whose
        // centre, X + 0.5, lies within Half of CentreX.
        if (FJob.Drill == dmSmall) {
            const double Y = FBoxTop + AFirst + I + 0.5;
            for (const THole &Hole : FJob.Holes) {
                const double CentreY = FJob.Top + Hole.CentreRow * ScaleY;
                const double Dy = Y - CentreY;
                if (std::abs(Dy) > GuideRadius)
                    continue;
                const double CentreX = FJob.Left + Hole.CentreColumn * ScaleX - FBoxLeft;
                const double Half = std::sqrt(GuideRadius * GuideRadius - Dy * Dy);
                const int From = std::max(0, int(std::ceil(CentreX - Half - 0.5)));
                const int To = std::min(FBoxWidth - 1, int(std::floor(CentreX + Half - 0.5)));
                for (int X = From; X <= To; ++X)
                    Out[X] = 0;
            }
        }
        // The inversion comes last, so in a negative the guide discs print as ink.
        if (FJob.Negative)
            for (std::size_t X = 0; X < Width; ++X)
                Out[X] ^= 1;
    }
    // This band's rows are kept, so the next band can reuse those they share.
    FWindow = std::move(Window);
    FWindowFirst = WantFirst;
}

// Dots go eight to a byte, first dot in the top bit; bits past ACount are paper, so 10 dots fill
// two bytes, the last six bits paper; AInkBit must be 0 or 1 and ABits must hold ACount / 8 bytes,
// rounded up.
void PackInk(const std::uint8_t *APixels, int ACount, std::uint8_t *ABits, int AInkBit) {
    const std::uint8_t Paper = AInkBit ? 0 : 1;
    for (int Byte = 0; Byte * 8 < ACount; ++Byte) {
        std::uint8_t Bits = 0;
        for (int Bit = 0; Bit < 8; ++Bit) {
            const int I = Byte * 8 + Bit;
            const std::uint8_t Value = I < ACount ? (APixels[I] ? AInkBit : Paper) : Paper;
            Bits = std::uint8_t(Bits | (Value << (7 - Bit)));
        }
        ABits[Byte] = Bits;
    }
}

// Micrometres times dots per inch over 25400, rounded half to even, plus the width correction on
// both sides, never below 0: 254 µm at 600 dpi is 6 dots, and with AWidthDots −1 it is 4.
int LadderLineDots(int AWidthUm, std::int32_t ADpi, int AWidthDots) {
    const std::int64_t Dots =
        DivideRoundingHalfToEven(std::int64_t(AWidthUm) * std::abs(ADpi), 25400) + 2 * AWidthDots;
    return int(std::max<std::int64_t>(Dots, 0));
}
