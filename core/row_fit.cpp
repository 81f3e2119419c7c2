// SPDX-License-Identifier: MIT
#include "core/row_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// An anti-aliased edge seen through a row's profile is known to about a fiftieth of a pixel:
// more cautious than one pad's edge model, since the profile mixes every way of drawing edges.
constexpr double RowEdgeUncertaintyAntiAliased = 0.02;

// Below this the pads stand out too little from the gaps to be a row.
constexpr double MinRowContrast = 0.15;
// The band read across the row, as a share of the pitch on each side of the line, and at most
// so many pixels: the centroid along the row needs only a band symmetric about it, and a
// narrow one keeps a long row of large pads within a frame.
constexpr double BandHalfPitches = 0.45;
constexpr int MaxBandHalf = 4; // samples each side of the line
// The band in which the pitch is counted, each side of the line.
constexpr int CountBandHalf = 3;
constexpr int CentreIterations = 6;
constexpr double RobustSigmaPerMedian = 1.4826;

struct TColour {
    double Red = 0, Green = 0, Blue = 0;
};

TColour ColourOf(std::uint32_t APixel) {
    return {double((APixel >> 16) & 0xff), double((APixel >> 8) & 0xff), double(APixel & 0xff)};
}

double DistanceSquared(const TColour &A, const TColour &B) {
    const double Red = A.Red - B.Red, Green = A.Green - B.Green, Blue = A.Blue - B.Blue;
    return Red * Red + Green * Green + Blue * Blue;
}

// How much of a pixel is pad: where its colour lies on the line from the board colour (0) to
// the pad colour (1), held to that range.
class TCoverage {
public:
    TCoverage(const TPixelSource &APicture, const TColour &APad, const TColour &ABoard)
        : FPicture(APicture),
          FBoard(ABoard), FSpan{APad.Red - ABoard.Red, APad.Green - ABoard.Green,
                                APad.Blue - ABoard.Blue},
          FInverseLength2(1 / DistanceSquared(APad, ABoard)) {}

    double OfPixel(int AX, int AY) const {
        if (AX < 0 || AY < 0 || AX >= FPicture.Width() || AY >= FPicture.Height())
            return 0;
        const TColour Colour = ColourOf(FPicture.At(AX, AY));
        const double Along = (Colour.Red - FBoard.Red) * FSpan.Red +
                             (Colour.Green - FBoard.Green) * FSpan.Green +
                             (Colour.Blue - FBoard.Blue) * FSpan.Blue;
        return std::clamp(Along * FInverseLength2, 0.0, 1.0);
    }

    // Between pixel centres, interpolated from the four around.
    double At(double AX, double AY) const {
        const double Left = std::floor(AX), Top = std::floor(AY);
        const double Fx = AX - Left, Fy = AY - Top;
        const int X = static_cast<int>(Left), Y = static_cast<int>(Top);
        return (1 - Fy) * ((1 - Fx) * OfPixel(X, Y) + Fx * OfPixel(X + 1, Y)) +
               Fy * ((1 - Fx) * OfPixel(X, Y + 1) + Fx * OfPixel(X + 1, Y + 1));
    }

private:
    const TPixelSource &FPicture;
    TColour FBoard, FSpan;
    double FInverseLength2;
};

// The row's line: Along from the origin in the direction of the second mark, Across to its
// right-hand side as the picture shows it.
struct TFrame {
    double X0, Y0, Dx, Dy;
    TPicturePoint At(double AAlong, double AAcross) const {
        return {X0 + AAlong * Dx - AAcross * Dy, Y0 + AAlong * Dy + AAcross * Dx};
    }
};

// The band along the line, one sample every Step pixels: the mean coverage across it and its
// first moment across, at Along = First + i x Step.
struct TBand {
    double First = 0, Step = 1;
    std::vector<double> Cover, Moment;

    double CoverAt(double AAlong) const {
        const double Position = (AAlong - First) / Step;
        const double Floor = std::floor(Position);
        const auto Index = static_cast<std::ptrdiff_t>(Floor);
        const auto Sample = [&](std::ptrdiff_t AIndex) {
            return AIndex < 0 || AIndex >= std::ssize(Cover) ? 0.0 : Cover[std::size_t(AIndex)];
        };
        return (1 - (Position - Floor)) * Sample(Index) + (Position - Floor) * Sample(Index + 1);
    }
};

// ANearest reads each sample's nearest pixel: enough to count the pitches. Across, samples lie
// every AAcrossStep pixels up to AHalf steps each side.
TBand ReadBand(const TCoverage &ACoverage, const TFrame &AFrame, double AFrom, double ATo,
               int AHalf, bool ANearest = false, double AAlongStep = 1, double AAcrossStep = 1) {
    TBand Band;
    Band.First = AFrom;
    Band.Step = AAlongStep;
    const auto Count =
        static_cast<std::size_t>(std::max(0.0, std::ceil((ATo - AFrom) / AAlongStep)) + 1);
    Band.Cover.resize(Count);
    Band.Moment.resize(Count);
    const double Samples = 2 * AHalf + 1;
    for (std::size_t I = 0; I < Count; ++I) {
        double Cover = 0, Moment = 0;
        for (int Step = -AHalf; Step <= AHalf; ++Step) {
            const double Across = Step * AAcrossStep;
            const TPicturePoint Point = AFrame.At(AFrom + double(I) * AAlongStep, Across);
            const double Here = ANearest
                                    ? ACoverage.OfPixel(static_cast<int>(std::lround(Point.Column)),
                                                        static_cast<int>(std::lround(Point.Row)))
                                    : ACoverage.At(Point.Column, Point.Row);
            Cover += Here;
            Moment += Here * Across;
        }
        Band.Cover[I] = Cover / Samples;
        Band.Moment[I] = Moment / Samples;
    }
    return Band;
}

// How well ACount pitches over ALength put pad on the centres and board between them.
double CountScore(const TBand &ABand, double ALength, int ACount) {
    const double Pitch = ALength / ACount;
    double Centres = 0, Gaps = 0;
    for (int Index = 0; Index <= ACount; ++Index)
        Centres += ABand.CoverAt(Index * Pitch);
    for (int Index = 0; Index < ACount; ++Index)
        Gaps += ABand.CoverAt((Index + 0.5) * Pitch);
    return Centres / (ACount + 1) - Gaps / ACount;
}

struct TCount {
    int Pitches = 0;
    double Score = 0;
};

TCount PitchCount(const TBand &ABand, double ALength) {
    const int Most = std::min(MaxRowPitches, static_cast<int>(ALength / MinRowPitch));
    std::vector<double> Scores(std::size_t(std::max(Most + 1, 0)), 0.0);
    double Best = 0;
    for (int Count = MinRowPads - 1; Count <= Most; ++Count) {
        Scores[std::size_t(Count)] = CountScore(ABand, ALength, Count);
        Best = std::max(Best, Scores[std::size_t(Count)]);
    }
    for (int Count = Most; Count >= MinRowPads - 1; --Count)
        if (Scores[std::size_t(Count)] >= (1 - RowCountTolerance) * Best && Best > 0)
            return {Count, Scores[std::size_t(Count)]};
    return {};
}

struct TPadCentre {
    int Index;
    double Along, Across, Mass;
};

// The centroid of the band within one pitch around AExpected, the window moved onto it.
TPadCentre PadCentre(const TBand &ABand, int AIndex, double AExpected, double APitch) {
    TPadCentre Pad{AIndex, AExpected, 0, 0};
    for (int Iteration = 0; Iteration < CentreIterations; ++Iteration) {
        const double Low = Pad.Along - APitch / 2, High = Pad.Along + APitch / 2;
        const auto First =
            static_cast<std::ptrdiff_t>(std::floor((Low - ABand.First) / ABand.Step));
        const auto Last = static_cast<std::ptrdiff_t>(std::ceil((High - ABand.First) / ABand.Step));
        double Mass = 0, Along = 0, Across = 0;
        for (std::ptrdiff_t I = std::max<std::ptrdiff_t>(First, 0);
             I <= Last && I < std::ssize(ABand.Cover); ++I) {
            const double Centre = ABand.First + double(I) * ABand.Step;
            // Each sample stands for the cell around it; the window's ends take their share.
            const double Weight = std::max(0.0, std::min(High, Centre + ABand.Step / 2) -
                                                    std::max(Low, Centre - ABand.Step / 2));
            Mass += Weight * ABand.Cover[std::size_t(I)];
            Along += Weight * ABand.Cover[std::size_t(I)] * Centre;
            Across += Weight * ABand.Moment[std::size_t(I)];
        }
        Pad.Mass = Mass;
        if (Mass <= 0)
            return Pad;
        const double Moved = Along / Mass;
        Pad.Across = Across / Mass;
        // A window that wanders off its place has found a neighbour, not its pad.
        if (std::abs(Moved - AExpected) > APitch / 2) {
            Pad.Mass = 0;
            return Pad;
        }
        const bool Settled = std::abs(Moved - Pad.Along) < 1e-6;
        Pad.Along = Moved;
        if (Settled)
            break;
    }
    return Pad;
}

struct TLineFit {
    double Offset = 0, Slope = 0;
};

template <class TValue> TLineFit FitLine(const std::vector<TPadCentre> &APads, TValue AValue) {
    double MeanIndex = 0, MeanValue = 0;
    for (const TPadCentre &Pad : APads) {
        MeanIndex += Pad.Index;
        MeanValue += AValue(Pad);
    }
    MeanIndex /= double(APads.size());
    MeanValue /= double(APads.size());
    double Sxx = 0, Sxy = 0;
    for (const TPadCentre &Pad : APads) {
        Sxx += (Pad.Index - MeanIndex) * (Pad.Index - MeanIndex);
        Sxy += (Pad.Index - MeanIndex) * (AValue(Pad) - MeanValue);
    }
    const double Slope = Sxy / Sxx;
    return {MeanValue - Slope * MeanIndex, Slope};
}

double Median(std::vector<double> AValues) {
    const auto Middle = AValues.begin() + std::ptrdiff_t(AValues.size() / 2);
    std::nth_element(AValues.begin(), Middle, AValues.end());
    if (AValues.size() % 2 == 1)
        return *Middle;
    return (*Middle + *std::max_element(AValues.begin(), Middle)) / 2;
}

double AlongOf(const TPadCentre &APad) {
    return APad.Along;
}
double AcrossOf(const TPadCentre &APad) {
    return APad.Across;
}

// The pads kept by the stated rules, or fewer than MinRowPads.
std::vector<TPadCentre> KeptPads(const std::vector<TPadCentre> &APads) {
    std::vector<double> Masses;
    for (const TPadCentre &Pad : APads)
        Masses.push_back(Pad.Mass);
    const double Typical = Median(Masses);
    std::vector<TPadCentre> Kept;
    for (const TPadCentre &Pad : APads)
        if (Typical > 0 && std::abs(Pad.Mass - Typical) <= RowMassTolerance * Typical)
            Kept.push_back(Pad);
    while (std::ssize(Kept) >= MinRowPads) {
        const TLineFit Fit = FitLine(Kept, AlongOf);
        std::vector<double> Residuals;
        for (const TPadCentre &Pad : Kept)
            Residuals.push_back(std::abs(Pad.Along - (Fit.Offset + Fit.Slope * Pad.Index)));
        const double Limit =
            std::max(RowOutlierSigmas * RobustSigmaPerMedian * Median(Residuals), RowOutlierFloor);
        const auto Worst = std::max_element(Residuals.begin(), Residuals.end());
        if (*Worst <= Limit || std::ssize(Kept) == MinRowPads)
            break;
        Kept.erase(Kept.begin() + (Worst - Residuals.begin()));
    }
    return Kept;
}

// Whether the row's edges show partial coverage, read pixel by pixel along the line.
bool AntiAliasedAlong(const TCoverage &ACoverage, const TFrame &AFrame, double ALength) {
    int Partial = 0, Edges = 0;
    double Previous = -1;
    for (double Along = 0; Along <= ALength; Along += 1) {
        const TPicturePoint Point = AFrame.At(Along, 0);
        const double Here = ACoverage.OfPixel(static_cast<int>(std::lround(Point.Column)),
                                              static_cast<int>(std::lround(Point.Row)));
        Partial += Here > 0.05 && Here < 0.95;
        Edges += Previous >= 0 && (Previous < 0.5) != (Here < 0.5);
        Previous = Here;
    }
    return 2 * Partial >= Edges && Edges > 0;
}

struct TPass {
    TFrame Frame;
    double Length;
    int Pitches;
    std::vector<TPadCentre> Kept;
    TLineFit Along, Across;
};

// Finds the pads along AFrame for APitches pitches over ALength and fits them. AWhole reads the
// band across the whole pad, sparsely, to find the line through the pads; otherwise a narrow
// band every pixel along places them along it.
std::optional<TPass> FitPass(const TCoverage &ACoverage, const TFrame &AFrame, double ALength,
                             int APitches, bool AWhole) {
    const double Pitch = ALength / APitches;
    const double Reach = std::max(1.0, BandHalfPitches * Pitch);
    const double Steps = AWhole ? MaxBandHalf * 2 : MaxBandHalf;
    const double AcrossStep = std::max(1.0, Reach / Steps);
    const double AlongStep = AWhole ? std::max(1.0, std::floor(Pitch / 16)) : 1.0;
    const TBand Band = ReadBand(ACoverage, AFrame, -Pitch, ALength + Pitch,
                                static_cast<int>(std::lround(Reach / AcrossStep)), false, AlongStep,
                                AWhole ? AcrossStep : 1.0);
    std::vector<TPadCentre> Pads;
    for (int Index = 0; Index <= APitches; ++Index)
        Pads.push_back(PadCentre(Band, Index, Index * Pitch, Pitch));
    TPass Pass{AFrame, ALength, APitches, KeptPads(Pads), {}, {}};
    if (std::ssize(Pass.Kept) < MinRowPads || 3 * std::ssize(Pass.Kept) < 2 * (APitches + 1))
        return std::nullopt;
    Pass.Along = FitLine(Pass.Kept, AlongOf);
    Pass.Across = FitLine(Pass.Kept, AcrossOf);
    return Pass;
}

std::vector<std::uint32_t> PixelsAlong(const TPixelSource &APicture, const TFrame &AFrame,
                                       double ALength) {
    std::vector<std::uint32_t> Pixels;
    for (double Along = 0; Along <= ALength; Along += 1) {
        const TPicturePoint Point = AFrame.At(Along, 0);
        const int X = static_cast<int>(std::lround(Point.Column));
        const int Y = static_cast<int>(std::lround(Point.Row));
        if (X >= 0 && Y >= 0 && X < APicture.Width() && Y < APicture.Height())
            Pixels.push_back(APicture.At(X, Y) & 0xffffff);
    }
    return Pixels;
}

// The two colours of the line: two means, started from its first pixel and the one farthest
// from it.
std::optional<std::array<TColour, 2>> TwoColours(const std::vector<std::uint32_t> &APixels) {
    if (APixels.empty())
        return std::nullopt;
    std::array<TColour, 2> Means{ColourOf(APixels.front()), ColourOf(APixels.front())};
    for (std::uint32_t Pixel : APixels)
        if (DistanceSquared(ColourOf(Pixel), Means[0]) > DistanceSquared(Means[1], Means[0]))
            Means[1] = ColourOf(Pixel);
    if (DistanceSquared(Means[0], Means[1]) < 1)
        return std::nullopt;
    for (int Round = 0; Round < 8; ++Round) {
        std::array<TColour, 2> Sums{};
        std::array<int, 2> Counts{};
        for (std::uint32_t Pixel : APixels) {
            const TColour Colour = ColourOf(Pixel);
            const std::size_t Nearer =
                DistanceSquared(Colour, Means[1]) < DistanceSquared(Colour, Means[0]);
            Sums[Nearer].Red += Colour.Red;
            Sums[Nearer].Green += Colour.Green;
            Sums[Nearer].Blue += Colour.Blue;
            ++Counts[Nearer];
        }
        for (std::size_t Class = 0; Class < 2; ++Class)
            if (Counts[Class] > 0)
                Means[Class] = {Sums[Class].Red / Counts[Class], Sums[Class].Green / Counts[Class],
                                Sums[Class].Blue / Counts[Class]};
    }
    if (DistanceSquared(Means[0], Means[1]) < 1)
        return std::nullopt;
    return Means;
}

} // namespace

double TRowFit::Degrees(bool ADown) const {
    const double Dx = Last.Column - First.Column, Dy = Last.Row - First.Row;
    double Angle = (ADown ? std::atan2(-Dx, Dy) : std::atan2(Dy, Dx)) * 180 / std::numbers::pi;
    while (Angle > 90)
        Angle -= 180;
    while (Angle <= -90)
        Angle += 180;
    return Angle;
}

std::optional<TRowFit> FitRow(const TPixelSource &APicture, TPicturePoint AFirst,
                              TPicturePoint ASecond) {
    const double Length = std::hypot(ASecond.Column - AFirst.Column, ASecond.Row - AFirst.Row);
    if (!std::isfinite(Length) || Length < (MinRowPads - 1) * MinRowPitch)
        return std::nullopt;
    const TFrame Line{AFirst.Column, AFirst.Row, (ASecond.Column - AFirst.Column) / Length,
                      (ASecond.Row - AFirst.Row) / Length};
    const auto Colours = TwoColours(PixelsAlong(APicture, Line, Length));
    if (!Colours)
        return std::nullopt;

    // Either colour may be the pads': the one whose row stands out best is. Between two colours
    // the one's coverage is the other's complement.
    std::optional<TCoverage> Coverage;
    TCount Count;
    TBand Band = ReadBand(TCoverage(APicture, (*Colours)[0], (*Colours)[1]), Line, 0, Length,
                          CountBandHalf, true);
    for (std::size_t Pad = 0; Pad < 2; ++Pad) {
        const TCount Found = PitchCount(Band, Length);
        if (Found.Pitches > 0 && Found.Score > Count.Score) {
            Count = Found;
            Coverage.emplace(APicture, (*Colours)[Pad], (*Colours)[1 - Pad]);
        }
        for (double &Cover : Band.Cover)
            Cover = 1 - Cover;
    }
    if (!Coverage || Count.Score < MinRowContrast)
        return std::nullopt;

    const auto First = FitPass(*Coverage, Line, Length, Count.Pitches, true);
    if (!First)
        return std::nullopt;
    // The fitted centres straighten the line: through the first pad, along the row.
    const double Pitch = std::hypot(First->Along.Slope, First->Across.Slope);
    if (!std::isfinite(Pitch) || Pitch < MinRowPitch / 2)
        return std::nullopt;
    const TPicturePoint Origin = Line.At(First->Along.Offset, First->Across.Offset);
    const TFrame Straight{Origin.Column, Origin.Row,
                          (First->Along.Slope * Line.Dx - First->Across.Slope * Line.Dy) / Pitch,
                          (First->Along.Slope * Line.Dy + First->Across.Slope * Line.Dx) / Pitch};
    const auto Second = FitPass(*Coverage, Straight, Pitch * Count.Pitches, Count.Pitches, false);
    if (!Second)
        return std::nullopt;

    TRowFit Fit;
    Fit.Pitches = Count.Pitches;
    Fit.Fitted = static_cast<std::int32_t>(Second->Kept.size());
    Fit.LeftOut = Fit.Pitches + 1 - Fit.Fitted;
    // The line through the pads is the first pass's; the narrow band places them along it.
    Fit.First = Straight.At(Second->Along.Offset, 0);
    Fit.Last = Straight.At(Second->Along.Offset + Second->Along.Slope * Count.Pitches, 0);
    Fit.Length = std::hypot(Fit.Last.Column - Fit.First.Column, Fit.Last.Row - Fit.First.Row);
    const double FittedPitch = Fit.Length / Fit.Pitches;
    const auto Off = [](const TPicturePoint &A, const TPicturePoint &B) {
        return std::hypot(A.Column - B.Column, A.Row - B.Row);
    };
    const double EndTolerance = std::min(RowEndTolerance * FittedPitch, RowEndReach);
    if (Off(Fit.First, AFirst) > EndTolerance || Off(Fit.Last, ASecond) > EndTolerance)
        return std::nullopt;

    double MeanIndex = 0;
    for (const TPadCentre &Pad : Second->Kept)
        MeanIndex += Pad.Index;
    MeanIndex /= Fit.Fitted;
    double Sxx = 0, SumOfSquares = 0;
    for (const TPadCentre &Pad : Second->Kept) {
        const double Residual =
            Pad.Along - (Second->Along.Offset + Second->Along.Slope * Pad.Index);
        Fit.LargestResidual = std::max(Fit.LargestResidual, std::abs(Residual));
        SumOfSquares += Residual * Residual;
        Sxx += (Pad.Index - MeanIndex) * (Pad.Index - MeanIndex);
    }
    const double Scatter = Fit.Fitted > 2 ? std::sqrt(SumOfSquares / (Fit.Fitted - 2)) : 0.0;
    const double Edge = AntiAliasedAlong(*Coverage, Straight, Second->Length)
                            ? RowEdgeUncertaintyAntiAliased
                            : EdgeUncertaintyHard;
    const double PadUncertainty = std::max(Scatter, Edge / std::sqrt(2.0));
    Fit.LengthUncertainty = Fit.Pitches * PadUncertainty / std::sqrt(Sxx);
    return Fit;
}

TRowFit MarksAlone(TPicturePoint AFirst, TPicturePoint ASecond, TPicturePoint AFirstUncertainty,
                   TPicturePoint ASecondUncertainty) {
    TRowFit Marks;
    Marks.First = AFirst;
    Marks.Last = ASecond;
    const double Dx = ASecond.Column - AFirst.Column, Dy = ASecond.Row - AFirst.Row;
    Marks.Length = std::hypot(Dx, Dy);
    if (Marks.Length == 0)
        return Marks;
    const auto Along = [&](const TPicturePoint &AUncertainty) {
        return std::hypot(Dx / Marks.Length * AUncertainty.Column,
                          Dy / Marks.Length * AUncertainty.Row);
    };
    Marks.LengthUncertainty = std::hypot(Along(AFirstUncertainty), Along(ASecondUncertainty));
    return Marks;
}
