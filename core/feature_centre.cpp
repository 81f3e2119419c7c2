// SPDX-License-Identifier: MIT
#include "core/feature_centre.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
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
// A partly covered pixel's level read from 8-bit colours lies within this of its true one.
constexpr double LevelTolerance = 0.012;
// Renderers do not meet every phase of a pixel evenly over one pad's lines: the coverage
// program (bench/snap_coverage) shows edges spread this much more than their rounding alone.
constexpr double EdgeSpreadMargin = 1.3;
// A pixel that strays from its colour (a lossy encoder's noise) moves the edge it belongs to,
// and an edge's ramp spans a few pixels.
constexpr double NoiseToEdge = 2.5;
// A row or column narrower by more than this share of the widest than rows on both sides of
// it is a waist between two shapes.
constexpr double WaistTolerance = 0.12;
// A pad turned about its centre covers itself but for rounding along its edge: a pixel more
// of a large one.
constexpr double MaxAsymmetry = 0.05;
constexpr double AsymmetrySlack = 1;
// A line whose midpoint lies this far from the centre is spoiled by something joining the
// pad; the centre holds while at most a quarter of the lines are.
constexpr double StrayMidpoint = 0.5;
constexpr double MaxSpoiledShare = 0.2;
// Below this many pixels across, a pad with anything joined to it reaching this many pixels
// beyond it is not read.
constexpr int SmallFeature = 9;
constexpr int AttachmentReach = 2;
// Below SmallFeature pixels: a body whose projections differ this much from themselves
// mirrored has something joined to it (a round pad's stay under 0.14, one with a stub of half
// its width mostly over 0.16); a hard-edged one may have no line that something of its colour
// goes on from, and no other shape of its colour this many pixels from it.
constexpr double MaxSmallAsymmetry = 0.15;
constexpr int CrowdedReach = 3;
// Pixels of a third colour touching a small body: one may be noise, two are something drawn.
constexpr int MinForeignPixels = 2;
// A pad fills its convex hull but for the pixel steps along its edge.
constexpr double MinSolidity = 0.8;
// Inner pixels this little covered, this many, are a seam between two shapes.
constexpr double SeamCoverage = 0.75;
constexpr int MinSeamPixels = 2;
// One reading of the coverage fits clearly better when its lines' midpoints spread this many
// times less, and the other's spread is more than the 8-bit levels make.
constexpr double ClearlyBetterFit = 2.0;
constexpr double LeastTellingSpread = 0.01;
// Where no reading fits clearly better, the truth lies between the two, nearer the stored one
// on most screens: seven tenths of the difference is the bias's standard uncertainty.
constexpr double UnclearBias = 0.7;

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
// An 8-bit sRGB level in linear light, scaled back to 0 to 255.
double LinearLight(std::uint32_t ALevel) {
    static const std::array<double, 256> Table = [] {
        std::array<double, 256> Levels{};
        for (std::size_t Level = 0; Level < Levels.size(); ++Level) {
            const double Value = Level / 255.0;
            Levels[Level] =
                255 * (Value <= 0.04045 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4));
        }
        return Levels;
    }();
    return Table[ALevel & 0xff];
}

TBlend BlendOf(std::uint32_t AColour, std::uint32_t AFeature, std::uint32_t ASurround,
               bool ALinearLight = false) {
    auto Channel = [ALinearLight](std::uint32_t AValue, int AShift) {
        return ALinearLight ? LinearLight(AValue >> AShift)
                            : static_cast<double>((AValue >> AShift) & 0xff);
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

// The two edges of a feature on one line, and their midpoint.
struct TLineEdges {
    double Centre, Lower, Upper;
    bool LowerPartial, UpperPartial;
};

// The centre found along one axis.
struct TAxisCentre {
    double Centre, Uncertainty;
    int PartialEdges, Edges;
    double Scatter;     // the sum of the squared deviations of the lines' midpoints
    double Lines;       // the lines the centre is the mean of
    double Independent; // those of them with edges of their own (not repeats)
    double Spoiled;     // the share of all lines whose midpoint strays from the centre
    // Hard edges: the centre of the span of centres the lines' pixels allow, and its width
    // (0 when no line has two hard edges).
    double HardCentre = 0, HardSpan = 0;
};

// The working state of one search, in region coordinates.
class TSearch {
public:
    explicit TSearch(const TPixelRegion &ARegion) : FRegion(ARegion) {}

    std::optional<TFeatureCentre> Find(int AX, int AY, int AMaxExtent);
    // Why the last Find found nothing.
    TSnapRefusal Refusal() const { return FRefusal; }
    // Whether the last feature found is small and its pixels do not show it to be one pad
    // alone: it is taken only as the hole of a pad around it.
    bool OnlyAsHole() const { return FOnlyAsHole; }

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
    // The first and last column of the body on row AY; first > last where the row has none.
    std::pair<int, int> BodyRowEnds(int AY) const {
        int First = FBodyBox.Right + 1, Last = FBodyBox.Left - 1;
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X)
            if (InBody(X, AY)) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
        return {First, Last};
    }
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
    double InteriorNoise() const;
    bool SinglePeaked() const;
    bool Convex() const;
    bool Attached() const;
    bool PointSymmetric(double ACentreX, double ACentreY, bool AAntiAliased) const;
    bool HasSeam() const;
    double ProjectionAsymmetry() const;
    bool Crowded() const;
    bool FilledRectangle() const;
    bool TouchesForeignColour() const;
    bool PartlyCovered(int AX, int AY) const;
    std::nullopt_t Refuse(TSnapRefusal AWhy) {
        FRefusal = AWhy;
        return std::nullopt;
    }

    // Along one line through the body: ToXY maps (position along the line, line) to (x, y).
    template <class TToXY>
    std::optional<TLineEdges> LineEdges(int ALine, int AFirst, int ALast, TToXY ToXY) const;
    template <class TToXY>
    std::optional<TAxisCentre> AxisCentre(int AFirstLine, int ALastLine, int AFirst, int ALast,
                                          TToXY ToXY) const;
    template <class TToXY>
    TAxisCentre ReadAgainInLinearLight(const TAxisCentre &AStored, double AEdge, int AFirstLine,
                                       int ALastLine, int AFirst, int ALast, TToXY ToXY);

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
    // Coverage read as a blend in linear light (a compositor that blends gamma-correctly)
    // rather than of the stored levels.
    bool FLinearLight = false;
    TSnapRefusal FRefusal = srNoFeature;
    bool FOnlyAsHole = false;
    // The coverage of every partly covered edge pixel of the last axis measured.
    mutable std::vector<double> FLevels;
    // Lines left out where something of the feature's colour goes on beyond the body.
    mutable int FCutLines = 0;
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
        const auto [First, Last] = BodyRowEnds(Y);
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
    return std::clamp(BlendOf(Colour(AX, AY), FColour, *FSurround, FLinearLight).Fraction, 0.0,
                      1.0);
}

// Whether the body's width along every row and column rises to one peak and falls again, as
// a pad's does: two pads joined by a wide track or a narrowing (a dumbbell) have a waist.
bool TSearch::SinglePeaked() const {
    auto Waisted = [](const std::vector<int> &AWidths) {
        const int Widest = *std::max_element(AWidths.begin(), AWidths.end());
        const int Slack = std::max(1, static_cast<int>(std::lround(WaistTolerance * Widest)));
        std::vector<int> FromLeft(AWidths.size()), FromRight(AWidths.size());
        std::partial_sum(AWidths.begin(), AWidths.end(), FromLeft.begin(),
                         [](int A, int B) { return std::max(A, B); });
        std::partial_sum(AWidths.rbegin(), AWidths.rend(), FromRight.rbegin(),
                         [](int A, int B) { return std::max(A, B); });
        for (std::size_t Index = 0; Index < AWidths.size(); ++Index)
            if (AWidths[Index] + Slack < std::min(FromLeft[Index], FromRight[Index]))
                return true;
        return false;
    };
    std::vector<int> Rows(static_cast<std::size_t>(FBodyBox.Height()), 0);
    std::vector<int> Columns(static_cast<std::size_t>(FBodyBox.Width()), 0);
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X) {
            if (InBody(X, Y)) {
                ++Rows[static_cast<std::size_t>(Y - FBodyBox.Top)];
                ++Columns[static_cast<std::size_t>(X - FBodyBox.Left)];
            }
        }
    }
    return !Waisted(Rows) && !Waisted(Columns);
}

// Whether anything of the clicked colour joins the body and reaches beyond it: a track, a
// neighbour, a stub (not the corners the cut of attachments shaves off a small pad).
bool TSearch::Attached() const {
    const std::vector<int> FromBody = ChamferDistancesFrom(FBody);
    for (std::size_t Index = 0; Index < FromBody.size(); ++Index)
        if (FFilled[Index] && FromBody[Index] >= AttachmentReach * StraightStep)
            return true;
    return false;
}

// Whether the body fills most of its convex hull, as pads, vias and holes do: an arc of a
// thermal relief's gap, a pad with a via beside it, an L of two tracks do not.
bool TSearch::Convex() const {
    // The hull of the body's pixel squares, from the corners of each row's ends.
    std::vector<std::pair<long long, long long>> Corners;
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
        const auto [First, Last] = BodyRowEnds(Y);
        if (First > Last)
            continue;
        for (const int Dy : {0, 1}) {
            Corners.emplace_back(First, Y + Dy);
            Corners.emplace_back(Last + 1, Y + Dy);
        }
    }
    std::sort(Corners.begin(), Corners.end());
    Corners.erase(std::unique(Corners.begin(), Corners.end()), Corners.end());
    if (Corners.size() < 3)
        return true;
    auto Cross = [](const auto &O, const auto &A, const auto &B) {
        return (A.first - O.first) * (B.second - O.second) -
               (A.second - O.second) * (B.first - O.first);
    };
    std::vector<std::pair<long long, long long>> Hull(2 * Corners.size());
    std::size_t Size = 0;
    for (std::size_t Index = 0; Index < Corners.size(); ++Index) {
        while (Size >= 2 && Cross(Hull[Size - 2], Hull[Size - 1], Corners[Index]) <= 0)
            --Size;
        Hull[Size++] = Corners[Index];
    }
    for (std::size_t Index = Corners.size() - 1, Lower = Size + 1; Index-- > 0;) {
        while (Size >= Lower && Cross(Hull[Size - 2], Hull[Size - 1], Corners[Index]) <= 0)
            --Size;
        Hull[Size++] = Corners[Index];
    }
    long long TwiceArea = 0;
    for (std::size_t Index = 0; Index + 1 < Size; ++Index)
        TwiceArea +=
            Hull[Index].first * Hull[Index + 1].second - Hull[Index + 1].first * Hull[Index].second;
    return static_cast<double>(FBodyArea) >= MinSolidity * std::abs(TwiceArea) / 2.0;
}

// Whether a pixel is a blend of the feature and its surround with some of the feature in it.
bool TSearch::PartlyCovered(int AX, int AY) const {
    if (!InRegion(AX, AY) || !FSurround)
        return false;
    const TBlend Blend = BlendOf(Colour(AX, AY), FColour, *FSurround);
    return Blend.Fraction > PartialLow && Blend.Off <= FlatColourTolerance;
}

// Whether the body turned half way round its centre covers itself, as a pad, via or hole
// does: a pad cut by a panel, a group with a via, an arc of a thermal relief's gap does not.
bool TSearch::PointSymmetric(double ACentreX, double ACentreY, bool AAntiAliased) const {
    std::size_t Misses = 0;
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y) {
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X) {
            if (!InBody(X, Y))
                continue;
            const double TurnedX = 2 * ACentreX - X, TurnedY = 2 * ACentreY - Y;
            // Onto the feature, or onto an edge pixel it covers in part (an anti-aliased edge
            // at another phase than its opposite one).
            const int ToX = static_cast<int>(std::lround(TurnedX));
            const int ToY = static_cast<int>(std::lround(TurnedY));
            Misses += !InFilled(ToX, ToY) && !PartlyCovered(ToX, ToY);
        }
    }
    // A small anti-aliased pad has no pixel to spare: one amiss is a stub or a neighbour. Hard
    // edges round a pixel or two either way.
    const bool Small = std::min(FBodyBox.Width(), FBodyBox.Height()) < SmallFeature;
    const double Slack = !Small ? AsymmetrySlack : AAntiAliased ? 0 : 2 * AsymmetrySlack;
    return static_cast<double>(Misses) <= MaxAsymmetry * static_cast<double>(FBodyArea) + Slack;
}

// Whether a line of partly covered pixels runs through the body's inside: two pads a pixel
// apart, read as one through the blend between them.
bool TSearch::HasSeam() const {
    int Seam = 0;
    for (int Y = FBodyBox.Top + 1; Y < FBodyBox.Bottom; ++Y) {
        for (int X = FBodyBox.Left + 1; X < FBodyBox.Right; ++X) {
            bool Inner = true;
            for (int Dy = -1; Dy <= 1 && Inner; ++Dy)
                for (int Dx = -1; Dx <= 1 && Inner; ++Dx)
                    Inner = InBody(X + Dx, Y + Dy) &&
                            !(InFilled(X + Dx, Y + Dy) && !InClicked(X + Dx, Y + Dy));
            if (Inner && Coverage(X, Y) < SeamCoverage)
                ++Seam;
        }
    }
    return Seam >= MinSeamPixels;
}

// Whether another shape of the clicked colour lies within CrowdedReach pixels of the body:
// beside a small feature, it is a neighbour, a spoke's far side or another arc of a relief's
// gap, which a few hard pixels cannot tell from a pad's own edge.
bool TSearch::Crowded() const {
    for (int Y = FBodyBox.Top - CrowdedReach; Y <= FBodyBox.Bottom + CrowdedReach; ++Y) {
        for (int X = FBodyBox.Left - CrowdedReach; X <= FBodyBox.Right + CrowdedReach; ++X) {
            if (!InRegion(X, Y) || InFilled(X, Y) || !IsMostlyClickedColour(X, Y))
                continue;
            for (int BodyY = FBodyBox.Top; BodyY <= FBodyBox.Bottom; ++BodyY)
                for (int BodyX = FBodyBox.Left; BodyX <= FBodyBox.Right; ++BodyX)
                    if (InBody(BodyX, BodyY) &&
                        (BodyX - X) * (BodyX - X) + (BodyY - Y) * (BodyY - Y) <=
                            CrowdedReach * CrowdedReach)
                        return true;
        }
    }
    return false;
}

// Whether the body with what the cut of attachments left beside it fills its box, and is
// longer than wide by more than a pixel: a small round pad with a stub is, in hard pixels,
// such a rectangle, and a small rectangular pad cannot be told from it.
bool TSearch::FilledRectangle() const {
    if (std::abs(FBodyBox.Width() - FBodyBox.Height()) <= 1)
        return false;
    int Filled = 0;
    for (int Y = FBodyBox.Top; Y <= FBodyBox.Bottom; ++Y)
        for (int X = FBodyBox.Left; X <= FBodyBox.Right; ++X)
            Filled += InFilled(X, Y);
    return Filled >= FBodyBox.Width() * FBodyBox.Height();
}

// Whether pixels of a third colour, neither the feature's nor its surround's nor a blend of
// the two, touch the body: text or a line drawn over a pad's edge.
bool TSearch::TouchesForeignColour() const {
    if (!FSurround)
        return false;
    int Touching = 0;
    for (int Y = FBodyBox.Top - 1; Y <= FBodyBox.Bottom + 1; ++Y) {
        for (int X = FBodyBox.Left - 1; X <= FBodyBox.Right + 1; ++X) {
            if (!InRegion(X, Y) || InFilled(X, Y) || IsMostlyClickedColour(X, Y))
                continue;
            bool NextToBody = false;
            for (int Dy = -1; Dy <= 1; ++Dy)
                for (int Dx = -1; Dx <= 1; ++Dx)
                    NextToBody = NextToBody || InBody(X + Dx, Y + Dy);
            Touching +=
                NextToBody && BlendOf(Colour(X, Y), FColour, *FSurround).Off > FlatColourTolerance;
        }
    }
    return Touching >= MinForeignPixels;
}

// How far the body's projections onto the two axes (its coverage summed down each column and
// along each row) differ from themselves mirrored about their own centroids, as a share of its
// area, the larger of the two. A shape symmetric about its centre has symmetric projections,
// and area coverage keeps them so; a pad with a stub, a neighbour or a relief's spoke joined
// to it does not, which a small one shows in nothing else.
double TSearch::ProjectionAsymmetry() const {
    const int Left = FBodyBox.Left - 1, Top = FBodyBox.Top - 1;
    const int Width = FBodyBox.Width() + 2, Height = FBodyBox.Height() + 2;
    std::vector<double> Across(static_cast<std::size_t>(Width), 0);
    std::vector<double> Down(static_cast<std::size_t>(Height), 0);
    auto NextToBody = [&](int AX, int AY) {
        for (int Dy = -1; Dy <= 1; ++Dy)
            for (int Dx = -1; Dx <= 1; ++Dx)
                if (InBody(AX + Dx, AY + Dy))
                    return true;
        return false;
    };
    for (int Y = Top; Y < Top + Height; ++Y) {
        for (int X = Left; X < Left + Width; ++X) {
            double Cover = 0;
            if (InBody(X, Y))
                Cover = Coverage(X, Y);
            else if (!InFilled(X, Y) && PartlyCovered(X, Y) && NextToBody(X, Y))
                Cover = Coverage(X, Y);
            Across[static_cast<std::size_t>(X - Left)] += Cover;
            Down[static_cast<std::size_t>(Y - Top)] += Cover;
        }
    }
    auto Asymmetry = [](const std::vector<double> &AProfile) {
        double Area = 0, Moment = 0;
        for (std::size_t Index = 0; Index < AProfile.size(); ++Index) {
            Area += AProfile[Index];
            Moment += static_cast<double>(Index) * AProfile[Index];
        }
        if (Area <= 0)
            return 0.0;
        const double Centre = Moment / Area;
        auto At = [&](double APosition) {
            if (APosition <= -1 || APosition >= static_cast<double>(AProfile.size()))
                return 0.0;
            const double Floor = std::floor(APosition);
            const auto Below = static_cast<long>(Floor);
            const double Part = APosition - Floor;
            const double Low = Below >= 0 ? AProfile[static_cast<std::size_t>(Below)] : 0;
            const double High = Below + 1 < static_cast<long>(AProfile.size())
                                    ? AProfile[static_cast<std::size_t>(Below + 1)]
                                    : 0;
            return Low + (High - Low) * Part;
        };
        double Differs = 0;
        for (std::size_t Index = 0; Index < AProfile.size(); ++Index)
            Differs += std::abs(AProfile[Index] - At(2 * Centre - static_cast<double>(Index)));
        return Differs / Area;
    };
    return std::max(Asymmetry(Across), Asymmetry(Down));
}

// How far the feature's inner pixels stray from its colour, as coverage (root mean square): a
// lossy encoder's noise, which moves edges as much.
double TSearch::InteriorNoise() const {
    if (!FSurround)
        return 0;
    double Squares = 0;
    int Count = 0;
    for (int Y = FBodyBox.Top + 1; Y < FBodyBox.Bottom; ++Y) {
        for (int X = FBodyBox.Left + 1; X < FBodyBox.Right; ++X) {
            bool Inner = true;
            for (int Dy = -1; Dy <= 1 && Inner; ++Dy)
                for (int Dx = -1; Dx <= 1 && Inner; ++Dx)
                    Inner = InBody(X + Dx, Y + Dy) && InClicked(X + Dx, Y + Dy);
            if (!Inner)
                continue;
            const double Stray = 1 - BlendOf(Colour(X, Y), FColour, *FSurround).Fraction;
            Squares += Stray * Stray;
            ++Count;
        }
    }
    return Count > 0 ? std::sqrt(Squares / Count) : 0;
}

// The two edges of the body on one line, each where a sharp edge covering the same area would
// lie: from the first fully covered pixel, outwards over the falling coverage of the edge.
template <class TToXY>
std::optional<TLineEdges> TSearch::LineEdges(int ALine, int AFirst, int ALast, TToXY ToXY) const {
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
    if (Filled(RunFirst - 1) || Filled(RunLast + 1)) {
        ++FCutLines;
        return std::nullopt;
    }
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
            if (Here > PartialLow && Here < PartialHigh) {
                APartial = true;
                FLevels.push_back(Here);
            }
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
    return Edges;
}

// How well a renderer's partly covered edge pixels place an edge: where every level lies on a
// grid of 1 / N (N samples across a pixel: multisampling, a capture scaled down by box filter,
// the renderer's own supersampling), the edge is known to a step of that grid; where levels
// lie anywhere, to the 8-bit levels.
double PartialEdgeUncertainty(const std::vector<double> &ALevels) {
    for (const int Steps : {2, 3, 4, 6, 8, 9, 12, 16}) {
        const bool OnGrid = std::all_of(ALevels.begin(), ALevels.end(), [&](double ALevel) {
            return std::abs(ALevel * Steps - std::round(ALevel * Steps)) <= Steps * LevelTolerance;
        });
        if (OnGrid)
            return 1 / (Steps * std::sqrt(12.0));
    }
    return EdgeUncertaintyContinuous;
}

// A hard edge lies somewhere between the centre of its last pixel in and that of its first
// pixel out, so a line's true midpoint lies within half a pixel of the midpoint it shows; a
// pad's lines share one true midpoint, which lies where all those spans meet. Lines of
// different lengths round differently (a round pad's), and their spans meet on less than a
// pixel: the centre of that meeting is the best centre there is, and never further off than
// half its width. Lines nearest the mean of the middle half are taken first; a line whose span
// no longer meets the others' is spoiled (by a neighbour, a line over the edge) and left out.
void NarrowToHardSpan(std::vector<TLineEdges> ALines, TAxisCentre &AAxis) {
    if (AAxis.PartialEdges > 0)
        return;
    std::sort(ALines.begin(), ALines.end(), [&](const TLineEdges &A, const TLineEdges &B) {
        return std::abs(A.Centre - AAxis.Centre) < std::abs(B.Centre - AAxis.Centre);
    });
    double Low = -std::numeric_limits<double>::infinity();
    double High = std::numeric_limits<double>::infinity();
    std::size_t LeftOut = 0;
    for (const TLineEdges &Edges : ALines) {
        const double NewLow = std::max(Low, Edges.Centre - 0.5);
        const double NewHigh = std::min(High, Edges.Centre + 0.5);
        if (NewLow < NewHigh) {
            Low = NewLow;
            High = NewHigh;
        } else {
            ++LeftOut;
        }
    }
    // Lines that fit no span with the rest are spoiled, as strays are.
    AAxis.Spoiled =
        std::max(AAxis.Spoiled, static_cast<double>(LeftOut) / static_cast<double>(ALines.size()));
    if (High - Low <= 1) {
        AAxis.HardCentre = (Low + High) / 2;
        AAxis.HardSpan = High - Low;
    }
}

template <class TToXY>
std::optional<TAxisCentre> TSearch::AxisCentre(int AFirstLine, int ALastLine, int AFirst, int ALast,
                                               TToXY ToXY) const {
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
    TAxisCentre Result{0, 0, 0, 0, 0, 0, 0, 0};
    double Sum = 0;
    std::set<std::pair<long long, long long>> Distinct;
    for (const TLineEdges &Edges : Used) {
        Sum += Edges.Centre;
        Distinct.emplace(std::llround(Edges.Lower * 64), std::llround(Edges.Upper * 64));
    }
    for (const TLineEdges &Edges : Lines) {
        Result.PartialEdges += Edges.LowerPartial + Edges.UpperPartial;
        Result.Edges += 2;
    }
    Result.Lines = static_cast<double>(Used.size());
    Result.Independent = static_cast<double>(Distinct.size());
    Result.Centre = Sum / Result.Lines;
    for (const TLineEdges &Edges : Used)
        Result.Scatter += (Edges.Centre - Result.Centre) * (Edges.Centre - Result.Centre);
    const auto Stray = std::count_if(Lines.begin(), Lines.end(), [&](const TLineEdges &AEdges) {
        // Hard edges round each line's midpoint to half a pixel.
        const bool Hard = !AEdges.LowerPartial && !AEdges.UpperPartial;
        return std::abs(AEdges.Centre - Result.Centre) > (Hard ? 2 : 1) * StrayMidpoint;
    });
    Result.Spoiled = static_cast<double>(Stray) / static_cast<double>(Lines.size());
    NarrowToHardSpan(Lines, Result);
    return Result;
}

// The standard uncertainty of an axis' centre, every edge placed within AEdge. The two edges of
// a line err together (the renderer rounds both at the same phase), so a line's midpoint is as
// uncertain as one edge; lines count as independent only as far as their edges differ, and
// the lines' own scatter counts beside the model.
double AxisUncertainty(const TAxisCentre &AAxis, double AEdge) {
    const double Model = EdgeSpreadMargin * AEdge / std::sqrt(AAxis.Independent);
    const double Scatter =
        AAxis.Lines > 1 ? std::sqrt(AAxis.Scatter / (AAxis.Lines - 1) / AAxis.Independent) : 0;
    return std::hypot(Model, Scatter);
}

// An anti-aliased axis read again as linear light (a compositor blending gamma-correctly):
// the stored levels are taken unless linear light makes the lines agree clearly better. What lies
// between the two readings is what the edge model cannot know, and counts as a bias: seven tenths
// of it where neither reading fits clearly better (a square pad, whose lines all agree), half of it
// where one does.
template <class TToXY>
TAxisCentre TSearch::ReadAgainInLinearLight(const TAxisCentre &AStored, double AEdge,
                                            int AFirstLine, int ALastLine, int AFirst, int ALast,
                                            TToXY ToXY) {
    TAxisCentre Stored = AStored;
    Stored.Uncertainty = AxisUncertainty(Stored, AEdge);
    FLinearLight = true;
    auto Linear = AxisCentre(AFirstLine, ALastLine, AFirst, ALast, ToXY);
    FLinearLight = false;
    if (!Linear)
        return Stored;
    Linear->Uncertainty = AxisUncertainty(*Linear, AEdge);
    const double Between = std::abs(Stored.Centre - Linear->Centre);
    const double StoredSpread = std::sqrt(Stored.Scatter / Stored.Lines);
    const double LinearSpread = std::sqrt(Linear->Scatter / Linear->Lines);
    const bool Clearly = ClearlyBetterFit * std::min(StoredSpread, LinearSpread) <
                             std::max(StoredSpread, LinearSpread) &&
                         std::max(StoredSpread, LinearSpread) > LeastTellingSpread;
    const TAxisCentre Taken = Clearly && LinearSpread < StoredSpread ? *Linear : Stored;
    const double Bias = (Clearly ? 0.5 : UnclearBias) * Between;
    TAxisCentre Result = Taken;
    Result.Uncertainty = std::hypot(Taken.Uncertainty, Bias);
    return Result;
}

std::optional<TFeatureCentre> TSearch::Find(int AX, int AY, int AMaxExtent) {
    FOnlyAsHole = false;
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
    if (!FindBody(Depths, Peak)) {
        return Refuse(srNotOnePad);
    }
    if (!BodyIsFeature(AMaxExtent))
        return std::nullopt;
    // A small pad cannot be told from what joins it by a pixel or two.
    const bool Small = std::min(FBodyBox.Width(), FBodyBox.Height()) < SmallFeature;
    if (!SinglePeaked() || !Convex() || (Small && Attached()))
        return Refuse(srNotOnePad);
    FindSurround();

    const auto Across = [](int APosition, int ALine) {
        return std::pair<int, int>(APosition, ALine);
    };
    const auto Down = [](int APosition, int ALine) {
        return std::pair<int, int>(ALine, APosition);
    };
    FLevels.clear();
    FCutLines = 0;
    auto Columns = AxisCentre(FBodyBox.Top, FBodyBox.Bottom, FBodyBox.Left, FBodyBox.Right, Across);
    auto Rows = AxisCentre(FBodyBox.Left, FBodyBox.Right, FBodyBox.Top, FBodyBox.Bottom, Down);
    if (!Columns || !Rows)
        return Refuse(srEdgesUnclear);
    // The centre is the middle half of the lines' midpoints: where more than a quarter of them
    // stray to one side (a wide stub, a pin joined by a wide track), it is pulled.
    // A renderer that anti-aliases some edges of the feature anti-aliases all: an edge without
    // partly covered pixels lies on a pixel boundary, within the renderer's step.
    const bool AntiAliased = Columns->PartialEdges + Rows->PartialEdges > 0;
    if (!PointSymmetric(Columns->Centre, Rows->Centre, AntiAliased) || HasSeam() ||
        Columns->Spoiled > MaxSpoiledShare || Rows->Spoiled > MaxSpoiledShare)
        return Refuse(srNotOnePad);
    // Hard edges have no blends: a third colour against one is drawn over the pad's edge.
    FOnlyAsHole = ((Small || !AntiAliased) && TouchesForeignColour()) ||
                  (Small && (ProjectionAsymmetry() > MaxSmallAsymmetry ||
                             (!AntiAliased && (FCutLines > 0 || FilledRectangle() || Crowded()))));
    const double Edge =
        std::hypot(AntiAliased ? PartialEdgeUncertainty(FLevels) : EdgeUncertaintyHard,
                   NoiseToEdge * InteriorNoise());
    if (AntiAliased) {
        *Columns = ReadAgainInLinearLight(*Columns, Edge, FBodyBox.Top, FBodyBox.Bottom,
                                          FBodyBox.Left, FBodyBox.Right, Across);
        *Rows = ReadAgainInLinearLight(*Rows, Edge, FBodyBox.Left, FBodyBox.Right, FBodyBox.Top,
                                       FBodyBox.Bottom, Down);
    } else {
        for (TAxisCentre *Axis : {&*Columns, &*Rows}) {
            if (Axis->HardSpan > 0) {
                // Anywhere in the span alike: uniform over it, widened by a lossy encoder's noise.
                Axis->Centre = Axis->HardCentre;
                Axis->Uncertainty =
                    std::hypot(Axis->HardSpan / std::sqrt(12.0), NoiseToEdge * InteriorNoise());
            } else {
                Axis->Uncertainty = AxisUncertainty(*Axis, Edge);
            }
        }
    }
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
        TSearch Search(Around);
        const auto Pad = Search.Find(X, Y, Bound);
        if (Pad && !Search.OnlyAsHole() && StrictlyInside(Hole, Pad->Bounds))
            return Pad;
    }
    return std::nullopt;
}

} // namespace

std::optional<TFeatureCentre> FindFeatureCentre(const TPixelRegion &ARegion, int AColumn, int ARow,
                                                int AMaxExtent, TSnapRefusal *AWhy) {
    TSnapRefusal Ignored = srNoFeature;
    TSnapRefusal &Why = AWhy ? *AWhy : Ignored;
    Why = srNoFeature;
    const int X = AColumn - ARegion.Left, Y = ARow - ARegion.Top;
    if (ARegion.Pixels == nullptr || ARegion.Width <= 0 || ARegion.Height <= 0 ||
        ARegion.Stride < ARegion.Width || X < 0 || Y < 0 || X >= ARegion.Width ||
        Y >= ARegion.Height)
        return std::nullopt;
    const int MaxExtent = std::min(AMaxExtent, MaxFeatureExtent);
    if (MaxExtent < MinFeatureExtent)
        return std::nullopt;
    TSearch Search(ARegion);
    const auto Found = Search.Find(X, Y, MaxExtent);
    if (!Found) {
        Why = Search.Refusal();
        return std::nullopt;
    }
    if (const auto Pad = PadAroundHole(ARegion, *Found, MaxExtent))
        return Pad;
    if (Search.OnlyAsHole()) {
        Why = srNotOnePad;
        return std::nullopt;
    }
    return Found;
}
