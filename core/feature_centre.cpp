// SPDX-License-Identifier: MIT
#include "core/feature_centre.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t ColourMask = 0xffffff;
// A coverage read from 8-bit colours: below one step is none, within a step of 1 is full.
constexpr double NoCoverage = 1.0 / 255;
constexpr double FullCoverage = 1 - 1.0 / 255;
constexpr double PartialLow = 0.02, PartialHigh = 0.98;
// An edge's partial pixels reach at most this far along a row; a longer ramp is no edge.
constexpr int MaxRamp = 32;
// Chamfer distances: 3 a step along a row or column, 4 a diagonal step.
constexpr int StraightStep = 3, DiagonalStep = 4;

int MaxChannelDifference(std::uint32_t A, std::uint32_t B) {
    int Largest = 0;
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const int Difference =
            std::abs(static_cast<int>((A >> Shift) & 0xff) - static_cast<int>((B >> Shift) & 0xff));
        Largest = std::max(Largest, Difference);
    }
    return Largest;
}

// A colour as a blend of two: where it lies on the line from ASurround (0) to AFeature (1),
// and how far off that line it lies in its worst channel.
struct TBlend {
    double Fraction, Off;
};
TBlend BlendOf(std::uint32_t AColour, std::uint32_t AFeature, std::uint32_t ASurround) {
    auto Channel = [](std::uint32_t AValue, int AShift) {
        return static_cast<double>((AValue >> AShift) & 0xff);
    };
    double Along = 0, Length = 0;
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const double Span = Channel(AFeature, Shift) - Channel(ASurround, Shift);
        Along += Span * (Channel(AColour, Shift) - Channel(ASurround, Shift));
        Length += Span * Span;
    }
    if (Length == 0)
        return {0, 255};
    TBlend Blend{Along / Length, 0};
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const double Expected = Blend.Fraction * Channel(AFeature, Shift) +
                                (1 - Blend.Fraction) * Channel(ASurround, Shift);
        Blend.Off = std::max(Blend.Off, std::abs(Expected - Channel(AColour, Shift)));
    }
    return Blend;
}

struct TBox {
    int Left, Top, Right, Bottom; // inclusive
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

// The working state of one search, in region coordinates.
class TSearch {
public:
    explicit TSearch(const TPixelRegion &ARegion) : FRegion(ARegion) {}

    std::optional<TFeatureCentre> Find(int AX, int AY, int AMaxExtent);

private:
    std::uint32_t Colour(int AX, int AY) const {
        return FRegion.Pixels[static_cast<std::ptrdiff_t>(AY) * FRegion.Stride + AX] & ColourMask;
    }
    bool InRegion(int AX, int AY) const {
        return AX >= 0 && AY >= 0 && AX < FRegion.Width && AY < FRegion.Height;
    }
    bool IsClickedColour(int AX, int AY) const {
        const std::uint32_t Here = Colour(AX, AY);
        return Here == FColour || MaxChannelDifference(Here, FColour) <= FlatColourTolerance;
    }
    // The clicked colour, or a blend of it and the surround that is more it than the surround.
    bool IsMostlyClickedColour(int AX, int AY) const;
    void GuessSurround();
    bool IsFlat(int AX, int AY) const;
    bool FindSeed(int AX, int AY);
    bool InsideWiderThan(int AMaxExtent) const;
    void FillClickedColour();
    // Index into the box arrays; the position must lie in the box.
    std::size_t BoxIndex(int AX, int AY) const {
        return static_cast<std::size_t>(AY - FBox.Top) * FBox.Width() + (AX - FBox.Left);
    }
    bool InBox(int AX, int AY) const {
        return AX >= FBox.Left && AX <= FBox.Right && AY >= FBox.Top && AY <= FBox.Bottom;
    }
    bool InClicked(int AX, int AY) const {
        return InRegion(AX, AY) && FClicked[static_cast<std::size_t>(AY) * FRegion.Width + AX];
    }
    bool InFilled(int AX, int AY) const { return InBox(AX, AY) && FFilled[BoxIndex(AX, AY)]; }
    bool InBody(int AX, int AY) const { return InBox(AX, AY) && FBody[BoxIndex(AX, AY)]; }
    void FillHoles();
    std::vector<int> ChamferDistances(const std::vector<std::uint8_t> &AInside) const;
    std::vector<int> ChamferDistancesFrom(const std::vector<std::uint8_t> &ASources) const;
    void ChamferPasses(std::vector<int> &ADistances) const;
    std::size_t ClimbToPeak(const std::vector<int> &ADistances, std::size_t AFrom) const;
    bool FindBody(const std::vector<int> &ADistances, std::size_t APeak);
    bool BodyIsFeature(int AMaxExtent) const;
    int HoleCount() const;
    void FindSurround();
    double Coverage(int AX, int AY) const;

    struct TLineEdges {
        double Centre, Lower, Upper, LowerUncertainty, UpperUncertainty;
        bool LowerPartial, UpperPartial;
    };
    struct TAxisCentre {
        double Centre, Uncertainty;
        int PartialEdges, Edges;
    };
    // Along one line through the body: ToXY maps (position along the line, line) to (x, y).
    template <class TToXY>
    std::optional<TLineEdges> LineEdges(int ALine, int AFirst, int ALast, TToXY ToXY) const;
    template <class TToXY>
    std::optional<TAxisCentre> AxisCentre(int AFirstLine, int ALastLine, int AFirst, int ALast,
                                          TToXY ToXY) const;

    const TPixelRegion &FRegion;
    std::uint32_t FColour = 0;
    int FSeedX = 0, FSeedY = 0;
    std::vector<std::uint8_t> FClicked; // the clicked colour's connected pixels, region-wide
    TBox FClickedBox{};
    TBox FBox{}; // FClickedBox grown by one pixel, within the region
    std::vector<std::uint8_t> FFilled, FBody;
    TBox FBodyBox{};
    std::size_t FBodyArea = 0;
    bool FHasHoles = false;
    std::optional<std::uint32_t> FSurround;
};

bool TSearch::IsFlat(int AX, int AY) const {
    static constexpr std::array<std::pair<int, int>, 4> Neighbours{
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    const std::uint32_t Centre = Colour(AX, AY);
    for (const auto &[Dx, Dy] : Neighbours) {
        if (!InRegion(AX + Dx, AY + Dy) ||
            MaxChannelDifference(Colour(AX + Dx, AY + Dy), Centre) > FlatColourTolerance)
            return false;
    }
    return true;
}

// The clicked colour: the clicked pixel's when it is flat, otherwise that of the flat pixel
// nearby whose colour is nearest to it (a click on an edge pixel).
bool TSearch::FindSeed(int AX, int AY) {
    if (IsFlat(AX, AY)) {
        FColour = Colour(AX, AY);
        FSeedX = AX;
        FSeedY = AY;
        return true;
    }
    const std::uint32_t Clicked = Colour(AX, AY);
    int BestDifference = std::numeric_limits<int>::max(), BestDistance = 0;
    bool Found = false;
    for (int Dy = -2; Dy <= 2; ++Dy) {
        for (int Dx = -2; Dx <= 2; ++Dx) {
            if (!InRegion(AX + Dx, AY + Dy) || !IsFlat(AX + Dx, AY + Dy))
                continue;
            const int Difference = MaxChannelDifference(Colour(AX + Dx, AY + Dy), Clicked);
            const int Distance = Dx * Dx + Dy * Dy;
            if (!Found || Difference < BestDifference ||
                (Difference == BestDifference && Distance < BestDistance)) {
                Found = true;
                BestDifference = Difference;
                BestDistance = Distance;
                FSeedX = AX + Dx;
                FSeedY = AY + Dy;
            }
        }
    }
    if (Found)
        FColour = Colour(FSeedX, FSeedY);
    return Found;
}

// Whether a square wider than the bound around the seed is all of the clicked colour: open
// board or a pour, found without filling the whole region.
bool TSearch::InsideWiderThan(int AMaxExtent) const {
    const int Half = AMaxExtent / 2 + 1;
    for (int Y = FSeedY - Half; Y <= FSeedY + Half; ++Y)
        for (int X = FSeedX - Half; X <= FSeedX + Half; ++X)
            if (!InRegion(X, Y) || !IsClickedColour(X, Y))
                return false;
    return true;
}

// The surround before the feature is known: the commonest flat colour other than the clicked
// one met first going left, right, up and down from the seed.
void TSearch::GuessSurround() {
    static constexpr std::array<std::pair<int, int>, 4> Directions{
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    std::vector<std::uint32_t> Found;
    for (const auto &[Dx, Dy] : Directions) {
        for (int X = FSeedX + Dx, Y = FSeedY + Dy; InRegion(X, Y); X += Dx, Y += Dy) {
            if (!IsClickedColour(X, Y) && IsFlat(X, Y)) {
                Found.push_back(Colour(X, Y));
                break;
            }
        }
    }
    FSurround.reset();
    long Most = 0;
    for (std::uint32_t Candidate : Found) {
        const long Count = std::count(Found.begin(), Found.end(), Candidate);
        if (Count > Most) {
            Most = Count;
            FSurround = Candidate;
        }
    }
}

bool TSearch::IsMostlyClickedColour(int AX, int AY) const {
    if (IsClickedColour(AX, AY))
        return true;
    if (!FSurround)
        return false;
    const TBlend Blend = BlendOf(Colour(AX, AY), FColour, *FSurround);
    return Blend.Fraction >= 0.5 && Blend.Off <= FlatColourTolerance;
}

void TSearch::FillClickedColour() {
    // Scanline fill: each run of the colour is marked whole, and one pixel of every run it
    // touches above and below is queued.
    const int Width = FRegion.Width;
    FClicked.assign(static_cast<std::size_t>(Width) * FRegion.Height, 0);
    FClickedBox = {FSeedX, FSeedY, FSeedX, FSeedY};
    auto Unmarked = [&](int AX, int AY) {
        return !FClicked[static_cast<std::size_t>(AY) * Width + AX] &&
               IsMostlyClickedColour(AX, AY);
    };
    std::vector<std::pair<int, int>> Pending{{FSeedX, FSeedY}};
    while (!Pending.empty()) {
        const auto [X, Y] = Pending.back();
        Pending.pop_back();
        if (FClicked[static_cast<std::size_t>(Y) * Width + X])
            continue;
        int First = X, Last = X;
        while (First > 0 && Unmarked(First - 1, Y))
            --First;
        while (Last + 1 < Width && Unmarked(Last + 1, Y))
            ++Last;
        std::fill(FClicked.begin() + static_cast<std::ptrdiff_t>(Y) * Width + First,
                  FClicked.begin() + static_cast<std::ptrdiff_t>(Y) * Width + Last + 1, 1);
        FClickedBox.Left = std::min(FClickedBox.Left, First);
        FClickedBox.Right = std::max(FClickedBox.Right, Last);
        FClickedBox.Top = std::min(FClickedBox.Top, Y);
        FClickedBox.Bottom = std::max(FClickedBox.Bottom, Y);
        for (const int NextY : {Y - 1, Y + 1}) {
            if (NextY < 0 || NextY >= FRegion.Height)
                continue;
            bool InRun = false;
            for (int NextX = First; NextX <= Last; ++NextX) {
                const bool Member = Unmarked(NextX, NextY);
                if (Member && !InRun)
                    Pending.emplace_back(NextX, NextY);
                InRun = Member;
            }
        }
    }
    FBox = {std::max(0, FClickedBox.Left - 1), std::max(0, FClickedBox.Top - 1),
            std::min(FRegion.Width - 1, FClickedBox.Right + 1),
            std::min(FRegion.Height - 1, FClickedBox.Bottom + 1)};
}

// Filled: the clicked pixels and everything they enclose (the hole of a drilled pad with its
// edge pixels), that is every pixel of the box not reached from the box's border.
void TSearch::FillHoles() {
    const std::size_t Size = static_cast<std::size_t>(FBox.Width()) * FBox.Height();
    std::vector<std::uint8_t> Outside(Size, 0);
    std::vector<std::pair<int, int>> Pending;
    auto Reach = [&](int AX, int AY) {
        if (!InBox(AX, AY) || InClicked(AX, AY))
            return;
        std::uint8_t &Seen = Outside[BoxIndex(AX, AY)];
        if (!Seen) {
            Seen = 1;
            Pending.emplace_back(AX, AY);
        }
    };
    for (int X = FBox.Left; X <= FBox.Right; ++X) {
        Reach(X, FBox.Top);
        Reach(X, FBox.Bottom);
    }
    for (int Y = FBox.Top; Y <= FBox.Bottom; ++Y) {
        Reach(FBox.Left, Y);
        Reach(FBox.Right, Y);
    }
    while (!Pending.empty()) {
        const auto [X, Y] = Pending.back();
        Pending.pop_back();
        Reach(X - 1, Y);
        Reach(X + 1, Y);
        Reach(X, Y - 1);
        Reach(X, Y + 1);
    }
    FFilled.assign(Size, 0);
    FHasHoles = false;
    for (int Y = FBox.Top; Y <= FBox.Bottom; ++Y) {
        for (int X = FBox.Left; X <= FBox.Right; ++X) {
            const std::size_t Index = BoxIndex(X, Y);
            FFilled[Index] = !Outside[Index];
            FHasHoles = FHasHoles || (FFilled[Index] && !InClicked(X, Y));
        }
    }
}

void TSearch::ChamferPasses(std::vector<int> &ADistances) const {
    const int Width = FBox.Width(), Height = FBox.Height();
    auto At = [&](int AX, int AY) -> int & {
        return ADistances[static_cast<std::size_t>(AY) * Width + AX];
    };
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X) {
            int &Here = At(X, Y);
            if (X > 0)
                Here = std::min(Here, At(X - 1, Y) + StraightStep);
            if (Y > 0) {
                Here = std::min(Here, At(X, Y - 1) + StraightStep);
                if (X > 0)
                    Here = std::min(Here, At(X - 1, Y - 1) + DiagonalStep);
                if (X + 1 < Width)
                    Here = std::min(Here, At(X + 1, Y - 1) + DiagonalStep);
            }
        }
    }
    for (int Y = Height - 1; Y >= 0; --Y) {
        for (int X = Width - 1; X >= 0; --X) {
            int &Here = At(X, Y);
            if (X + 1 < Width)
                Here = std::min(Here, At(X + 1, Y) + StraightStep);
            if (Y + 1 < Height) {
                Here = std::min(Here, At(X, Y + 1) + StraightStep);
                if (X + 1 < Width)
                    Here = std::min(Here, At(X + 1, Y + 1) + DiagonalStep);
                if (X > 0)
                    Here = std::min(Here, At(X - 1, Y + 1) + DiagonalStep);
            }
        }
    }
}

// For every pixel of the box, the chamfer distance to the nearest pixel not inside; the box's
// border pixels count as next to outside, so a region cut by the box is not deep there.
std::vector<int> TSearch::ChamferDistances(const std::vector<std::uint8_t> &AInside) const {
    const int Width = FBox.Width(), Height = FBox.Height();
    constexpr int Far = std::numeric_limits<int>::max() / 2;
    std::vector<int> Distances(AInside.size());
    for (int Y = 0; Y < Height; ++Y) {
        for (int X = 0; X < Width; ++X) {
            const std::size_t Index = static_cast<std::size_t>(Y) * Width + X;
            const bool Border = X == 0 || Y == 0 || X == Width - 1 || Y == Height - 1;
            Distances[Index] = !AInside[Index] ? 0 : Border ? StraightStep : Far;
        }
    }
    ChamferPasses(Distances);
    return Distances;
}

std::vector<int> TSearch::ChamferDistancesFrom(const std::vector<std::uint8_t> &ASources) const {
    constexpr int Far = std::numeric_limits<int>::max() / 2;
    std::vector<int> Distances(ASources.size());
    for (std::size_t Index = 0; Index < ASources.size(); ++Index)
        Distances[Index] = ASources[Index] ? 0 : Far;
    ChamferPasses(Distances);
    return Distances;
}

// Steepest ascent over the distances, to the deepest point of the part the click lies in.
std::size_t TSearch::ClimbToPeak(const std::vector<int> &ADistances, std::size_t AFrom) const {
    const int Width = FBox.Width(), Height = FBox.Height();
    std::size_t Here = AFrom;
    for (;;) {
        const int X = static_cast<int>(Here % Width), Y = static_cast<int>(Here / Width);
        std::size_t Best = Here;
        for (int Dy = -1; Dy <= 1; ++Dy) {
            for (int Dx = -1; Dx <= 1; ++Dx) {
                if (X + Dx < 0 || Y + Dy < 0 || X + Dx >= Width || Y + Dy >= Height)
                    continue;
                const std::size_t Next = static_cast<std::size_t>(Y + Dy) * Width + (X + Dx);
                if (ADistances[Next] > ADistances[Best])
                    Best = Next;
            }
        }
        if (Best == Here)
            return Here;
        Here = Best;
    }
}

// The body: the filled region opened with a disc of AttachmentFraction of the peak's depth,
// the part around the peak. False when that part is thicker elsewhere than at the peak (the
// click lay on an attachment of something thicker).
bool TSearch::FindBody(const std::vector<int> &ADistances, std::size_t APeak) {
    const int Width = FBox.Width(), Height = FBox.Height();
    const int PeakDepth = ADistances[APeak];
    const int Disc =
        std::max(StraightStep, static_cast<int>(std::lround(AttachmentFraction * PeakDepth)));
    std::vector<std::uint8_t> Core(ADistances.size(), 0);
    std::vector<std::size_t> Pending{APeak};
    Core[APeak] = 1;
    while (!Pending.empty()) {
        const std::size_t Here = Pending.back();
        Pending.pop_back();
        if (ADistances[Here] > PeakDepth + StraightStep)
            return false;
        const int X = static_cast<int>(Here % Width), Y = static_cast<int>(Here / Width);
        for (int Dy = -1; Dy <= 1; ++Dy) {
            for (int Dx = -1; Dx <= 1; ++Dx) {
                if (X + Dx < 0 || Y + Dy < 0 || X + Dx >= Width || Y + Dy >= Height)
                    continue;
                const std::size_t Next = static_cast<std::size_t>(Y + Dy) * Width + (X + Dx);
                if (!Core[Next] && ADistances[Next] >= Disc) {
                    Core[Next] = 1;
                    Pending.push_back(Next);
                }
            }
        }
    }
    const std::vector<int> FromCore = ChamferDistancesFrom(Core);
    FBody.assign(ADistances.size(), 0);
    FBodyBox = {FBox.Right, FBox.Bottom, FBox.Left, FBox.Top};
    FBodyArea = 0;
    for (int Y = FBox.Top; Y <= FBox.Bottom; ++Y) {
        for (int X = FBox.Left; X <= FBox.Right; ++X) {
            const std::size_t Index = BoxIndex(X, Y);
            if (!FFilled[Index] || FromCore[Index] >= Disc)
                continue;
            FBody[Index] = 1;
            ++FBodyArea;
            FBodyBox.Left = std::min(FBodyBox.Left, X);
            FBodyBox.Right = std::max(FBodyBox.Right, X);
            FBodyBox.Top = std::min(FBodyBox.Top, Y);
            FBodyBox.Bottom = std::max(FBodyBox.Bottom, Y);
        }
    }
    return FBodyArea > 0;
}

bool TSearch::BodyIsFeature(int AMaxExtent) const {
    const int Width = FBodyBox.Width(), Height = FBodyBox.Height();
    if (!InBody(FSeedX, FSeedY))
        return false;
    if (FBodyBox.Left < EdgeMargin || FBodyBox.Top < EdgeMargin ||
        FBodyBox.Right >= FRegion.Width - EdgeMargin ||
        FBodyBox.Bottom >= FRegion.Height - EdgeMargin)
        return false;
    if (Width > AMaxExtent || Height > AMaxExtent || Width < MinFeatureExtent ||
        Height < MinFeatureExtent)
        return false;
    if (static_cast<double>(FBodyArea) < MinFillRatio * Width * Height)
        return false;
    if (std::max(Width, Height) > MaxAspectRatio * std::min(Width, Height))
        return false;
    if (FHasHoles) {
        if (HoleCount() > 1)
            return false; // a drilled pad has one hole; an "8" or a "B" has two
        // The material around a hole must not be a thin outline.
        std::vector<std::uint8_t> Material(FBody.size(), 0);
        for (int Y = FBox.Top; Y <= FBox.Bottom; ++Y)
            for (int X = FBox.Left; X <= FBox.Right; ++X)
                Material[BoxIndex(X, Y)] = InClicked(X, Y);
        const std::vector<int> Depths = ChamferDistances(Material);
        int Deepest = 0;
        for (std::size_t Index = 0; Index < Depths.size(); ++Index)
            if (FBody[Index])
                Deepest = std::max(Deepest, Depths[Index]);
        const double Thickness = 2.0 * Deepest / StraightStep - 0.5;
        if (Thickness < MinRingFraction * std::min(Width, Height))
            return false;
    }
    return true;
}

int TSearch::HoleCount() const {
    std::vector<std::uint8_t> Seen(FBody.size(), 0);
    int Count = 0;
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X) {
            if (!InBody(X, Y) || InClicked(X, Y) || Seen[BoxIndex(X, Y)])
                continue;
            ++Count;
            std::vector<std::pair<int, int>> Pending{{X, Y}};
            Seen[BoxIndex(X, Y)] = 1;
            while (!Pending.empty()) {
                const auto [HoleX, HoleY] = Pending.back();
                Pending.pop_back();
                const std::array<std::pair<int, int>, 4> Next{{{HoleX - 1, HoleY},
                                                               {HoleX + 1, HoleY},
                                                               {HoleX, HoleY - 1},
                                                               {HoleX, HoleY + 1}}};
                for (const auto &[NextX, NextY] : Next) {
                    if (InBody(NextX, NextY) && !InClicked(NextX, NextY) &&
                        !Seen[BoxIndex(NextX, NextY)]) {
                        Seen[BoxIndex(NextX, NextY)] = 1;
                        Pending.emplace_back(NextX, NextY);
                    }
                }
            }
        }
    }
    return Count;
}

// The colour around the body: the commonest colour two and three pixels beyond its ends on
// every row and column, leaving out the clicked colour (attachments, neighbours of its kind).
void TSearch::FindSurround() {
    std::vector<std::pair<std::uint32_t, int>> Counts;
    auto Sample = [&](int AX, int AY) {
        if (!InRegion(AX, AY) || InFilled(AX, AY) || IsClickedColour(AX, AY))
            return;
        const std::uint32_t Found = Colour(AX, AY);
        auto Entry = std::find_if(Counts.begin(), Counts.end(),
                                  [&](const auto &AEntry) { return AEntry.first == Found; });
        if (Entry == Counts.end())
            Counts.emplace_back(Found, 1);
        else
            ++Entry->second;
    };
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
        int First = FBodyBox.Right + 1, Last = FBodyBox.Left - 1;
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X) {
            if (InBody(X, Y)) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
        }
        if (First > Last)
            continue;
        for (int Beyond = 2; Beyond <= 3; ++Beyond) {
            Sample(First - Beyond, Y);
            Sample(Last + Beyond, Y);
        }
    }
    for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X) {
        int First = FBodyBox.Bottom + 1, Last = FBodyBox.Top - 1;
        for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
            if (InBody(X, Y)) {
                First = std::min(First, Y);
                Last = std::max(Last, Y);
            }
        }
        if (First > Last)
            continue;
        for (int Beyond = 2; Beyond <= 3; ++Beyond) {
            Sample(X, First - Beyond);
            Sample(X, Last + Beyond);
        }
    }
    FSurround.reset();
    int Most = 0;
    for (const auto &[Found, Count] : Counts) {
        if (Count > Most) {
            Most = Count;
            FSurround = Found;
        }
    }
}

// How much of a pixel the feature covers: its colour as a blend of the clicked colour and the
// surround, projected onto the line between them. Enclosed pixels (a hole) count as covered.
double TSearch::Coverage(int AX, int AY) const {
    if (InFilled(AX, AY) && !InClicked(AX, AY))
        return 1;
    if (!FSurround)
        return InClicked(AX, AY) ? 1 : 0;
    return std::clamp(BlendOf(Colour(AX, AY), FColour, *FSurround).Fraction, 0.0, 1.0);
}

// The two edges of the body on one line, each where a sharp edge covering the same area would
// lie: from the first fully covered pixel, outwards over the falling coverage of the edge.
template <class TToXY>
std::optional<TSearch::TLineEdges> TSearch::LineEdges(int ALine, int AFirst, int ALast,
                                                      TToXY ToXY) const {
    auto Body = [&](int APosition) {
        const auto [X, Y] = ToXY(APosition, ALine);
        return InBody(X, Y);
    };
    auto Filled = [&](int APosition) {
        const auto [X, Y] = ToXY(APosition, ALine);
        return InFilled(X, Y);
    };
    auto Inside = [&](int APosition) {
        const auto [X, Y] = ToXY(APosition, ALine);
        return InRegion(X, Y);
    };
    auto Cover = [&](int APosition) {
        const auto [X, Y] = ToXY(APosition, ALine);
        return Coverage(X, Y);
    };
    int BodyFirst = ALast + 1, BodyLast = AFirst - 1;
    for (int Position = AFirst; Position <= ALast; ++Position) {
        if (Body(Position)) {
            BodyFirst = std::min(BodyFirst, Position);
            BodyLast = std::max(BodyLast, Position);
        }
    }
    if (BodyFirst > BodyLast)
        return std::nullopt;
    // An attachment leaves the body here: the line goes on in the clicked colour.
    int RunFirst = BodyFirst, RunLast = BodyLast;
    while (Filled(RunFirst - 1) && BodyFirst - RunFirst < 1)
        --RunFirst;
    while (Filled(RunLast + 1) && RunLast - BodyLast < 1)
        ++RunLast;
    if (Filled(RunFirst - 1) || Filled(RunLast + 1))
        return std::nullopt;
    int FullFirst = RunFirst, FullLast = RunLast;
    while (FullFirst <= RunLast && Cover(FullFirst) < FullCoverage)
        ++FullFirst;
    while (FullLast >= FullFirst && Cover(FullLast) < FullCoverage)
        --FullLast;
    if (FullFirst > FullLast)
        return std::nullopt;

    // Sums the coverage outwards from AFrom in steps of AStep; nothing when the edge runs out
    // of the region or does not fall off.
    auto EdgeArea = [&](int AFrom, int AStep, bool &APartial) -> std::optional<double> {
        double Area = 0, Previous = 1;
        APartial = false;
        for (int Position = AFrom, Steps = 0;; Position += AStep, ++Steps) {
            if (!Inside(Position) || Steps > MaxRamp)
                return std::nullopt;
            const double Here = Cover(Position);
            const bool InRun = Position >= RunFirst && Position <= RunLast;
            if (!InRun && (Here < NoCoverage || Here > Previous + PartialLow))
                return Area;
            APartial = APartial || (Here > PartialLow && Here < PartialHigh);
            Area += Here;
            Previous = Here;
        }
    };
    TLineEdges Edges{};
    const auto LowerArea = EdgeArea(FullFirst - 1, -1, Edges.LowerPartial);
    const auto UpperArea = EdgeArea(FullLast + 1, +1, Edges.UpperPartial);
    if (!LowerArea || !UpperArea)
        return std::nullopt;
    Edges.Lower = FullFirst - 0.5 - *LowerArea;
    Edges.Upper = FullLast + 0.5 + *UpperArea;
    Edges.Centre = (Edges.Lower + Edges.Upper) / 2;
    Edges.LowerUncertainty = Edges.LowerPartial ? EdgeUncertaintyAntiAliased : EdgeUncertaintyHard;
    Edges.UpperUncertainty = Edges.UpperPartial ? EdgeUncertaintyAntiAliased : EdgeUncertaintyHard;
    return Edges;
}

template <class TToXY>
std::optional<TSearch::TAxisCentre> TSearch::AxisCentre(int AFirstLine, int ALastLine, int AFirst,
                                                        int ALast, TToXY ToXY) const {
    std::vector<TLineEdges> Lines;
    for (int Line = AFirstLine; Line <= ALastLine; ++Line)
        if (const auto Edges = LineEdges(Line, AFirst, ALast, ToXY))
            Lines.push_back(*Edges);
    if (Lines.empty())
        return std::nullopt;
    std::sort(Lines.begin(), Lines.end(),
              [](const TLineEdges &A, const TLineEdges &B) { return A.Centre < B.Centre; });
    // The middle half: lines spoiled by a joining track or a neighbour lie at the ends.
    const std::size_t Drop = Lines.size() / 4;
    const std::vector<TLineEdges> Used(Lines.begin() + static_cast<std::ptrdiff_t>(Drop),
                                       Lines.end() - static_cast<std::ptrdiff_t>(Drop));
    TAxisCentre Result{0, 0, 0, 0};
    double Sum = 0, Variance = 0;
    std::set<std::pair<long long, long long>> Distinct;
    for (const TLineEdges &Edges : Used) {
        Sum += Edges.Centre;
        Variance += (Edges.LowerUncertainty * Edges.LowerUncertainty +
                     Edges.UpperUncertainty * Edges.UpperUncertainty) /
                    4;
        Distinct.emplace(std::llround(Edges.Lower * 64), std::llround(Edges.Upper * 64));
    }
    for (const TLineEdges &Edges : Lines) {
        Result.PartialEdges += Edges.LowerPartial + Edges.UpperPartial;
        Result.Edges += 2;
    }
    const double Count = static_cast<double>(Used.size());
    Result.Centre = Sum / Count;
    const double Model = std::sqrt(Variance / Count / static_cast<double>(Distinct.size()));
    double Scatter = 0;
    for (const TLineEdges &Edges : Used)
        Scatter += (Edges.Centre - Result.Centre) * (Edges.Centre - Result.Centre);
    const double StandardError = Used.size() > 1 ? std::sqrt(Scatter / (Count - 1) / Count) : 0;
    Result.Uncertainty = std::max(Model, StandardError);
    return Result;
}

std::optional<TFeatureCentre> TSearch::Find(int AX, int AY, int AMaxExtent) {
    if (!FindSeed(AX, AY))
        return std::nullopt;
    if (InsideWiderThan(AMaxExtent))
        return std::nullopt;
    GuessSurround();
    FillClickedColour();
    FillHoles();
    const std::vector<int> Depths = ChamferDistances(FFilled);
    const std::size_t Peak = ClimbToPeak(Depths, BoxIndex(FSeedX, FSeedY));
    // A body at least twice as wide as the peak is deep: stop early on open board or a pour.
    if (2 * Depths[Peak] / StraightStep - 1 > AMaxExtent)
        return std::nullopt;
    if (!FindBody(Depths, Peak))
        return std::nullopt;
    if (!BodyIsFeature(AMaxExtent))
        return std::nullopt;
    FindSurround();

    const auto Columns =
        AxisCentre(FBodyBox.Top, FBodyBox.Bottom, FBodyBox.Left, FBodyBox.Right,
                   [](int APosition, int ALine) { return std::pair<int, int>(APosition, ALine); });
    const auto Rows =
        AxisCentre(FBodyBox.Left, FBodyBox.Right, FBodyBox.Top, FBodyBox.Bottom,
                   [](int APosition, int ALine) { return std::pair<int, int>(ALine, APosition); });
    if (!Columns || !Rows)
        return std::nullopt;
    TFeatureCentre Centre;
    Centre.Column = std::llround((FRegion.Left + Columns->Centre) * 1000);
    Centre.Row = std::llround((FRegion.Top + Rows->Centre) * 1000);
    Centre.ColumnUncertainty = std::max<std::int64_t>(1, std::llround(Columns->Uncertainty * 1000));
    Centre.RowUncertainty = std::max<std::int64_t>(1, std::llround(Rows->Uncertainty * 1000));
    Centre.AntiAliased = 2 * Columns->PartialEdges >= Columns->Edges;
    Centre.Bounds = {FRegion.Left + FBodyBox.Left, FRegion.Top + FBodyBox.Top, FBodyBox.Width(),
                     FBodyBox.Height()};
    return Centre;
}

} // namespace

TPixelBox SnapRegionAround(int AColumn, int ARow, int APictureWidth, int APictureHeight,
                           int AMaxExtent) {
    if (AColumn < 0 || ARow < 0 || AColumn >= APictureWidth || ARow >= APictureHeight)
        return {};
    // A feature up to the bound, clicked on its far side, and its margin beyond it.
    const int Reach = std::clamp(AMaxExtent, 0, MaxFeatureExtent) + EdgeMargin;
    const int Left = std::max(0, AColumn - Reach), Top = std::max(0, ARow - Reach);
    const int Right = std::min(APictureWidth - 1, AColumn + Reach);
    const int Bottom = std::min(APictureHeight - 1, ARow + Reach);
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

namespace {

bool StrictlyInside(const TPixelBox &AInner, const TPixelBox &AOuter) {
    return AInner.Left > AOuter.Left && AInner.Top > AOuter.Top &&
           AInner.Left + AInner.Width < AOuter.Left + AOuter.Width &&
           AInner.Top + AInner.Height < AOuter.Top + AOuter.Height;
}

// The part of ARegion within ABox (picture coordinates).
TPixelRegion Within(const TPixelRegion &ARegion, const TPixelBox &ABox) {
    const int Left = std::max(ABox.Left, ARegion.Left), Top = std::max(ABox.Top, ARegion.Top);
    const int Right = std::min(ABox.Left + ABox.Width, ARegion.Left + ARegion.Width);
    const int Bottom = std::min(ABox.Top + ABox.Height, ARegion.Top + ARegion.Height);
    TPixelRegion Part = ARegion;
    Part.Left = Left;
    Part.Top = Top;
    Part.Width = std::max(0, Right - Left);
    Part.Height = std::max(0, Bottom - Top);
    Part.Pixels = ARegion.Pixels + static_cast<std::ptrdiff_t>(Top - ARegion.Top) * ARegion.Stride +
                  (Left - ARegion.Left);
    return Part;
}

// A click in a drilled pad's hole finds the hole; the pad around it has longer edges and so a
// better centre, which is the hole's too. Looked for from just left of the hole, in a region a
// few times the hole's size: open board or a pour around a plain hole reaches that region's
// edge and is no feature.
std::optional<TFeatureCentre> PadAroundHole(const TPixelRegion &ARegion,
                                            const TFeatureCentre &AHole, int AMaxExtent) {
    const TPixelBox &Hole = AHole.Bounds;
    const int Bound =
        std::min(AMaxExtent, PadToHoleRatio * std::max(Hole.Width, Hole.Height) + EdgeMargin);
    const int Reach = Bound + EdgeMargin;
    const int CentreX = Hole.Left + Hole.Width / 2, CentreY = Hole.Top + Hole.Height / 2;
    const TPixelRegion Around =
        Within(ARegion, {CentreX - Reach, CentreY - Reach, 2 * Reach + 1, 2 * Reach + 1});
    for (int Beyond = 1; Beyond <= 3; ++Beyond) {
        const int X = Hole.Left - Beyond - Around.Left, Y = CentreY - Around.Top;
        if (X < 0 || Y < 0 || X >= Around.Width || Y >= Around.Height)
            break;
        const auto Pad = TSearch(Around).Find(X, Y, Bound);
        if (Pad && StrictlyInside(Hole, Pad->Bounds))
            return Pad;
    }
    return std::nullopt;
}

} // namespace

std::optional<TFeatureCentre> FindFeatureCentre(const TPixelRegion &ARegion, int AColumn, int ARow,
                                                int AMaxExtent) {
    const int X = AColumn - ARegion.Left, Y = ARow - ARegion.Top;
    if (ARegion.Pixels == nullptr || ARegion.Width <= 0 || ARegion.Height <= 0 ||
        ARegion.Stride < ARegion.Width || X < 0 || Y < 0 || X >= ARegion.Width ||
        Y >= ARegion.Height)
        return std::nullopt;
    const int MaxExtent = std::min(AMaxExtent, MaxFeatureExtent);
    if (MaxExtent < MinFeatureExtent)
        return std::nullopt;
    const auto Found = TSearch(ARegion).Find(X, Y, MaxExtent);
    if (!Found)
        return std::nullopt;
    if (const auto Pad = PadAroundHole(ARegion, *Found, MaxExtent))
        return Pad;
    return Found;
}
