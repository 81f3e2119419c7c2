// SPDX-License-Identifier: MIT
#pragma once

// A regular row of pads between two marked ones, and the least-squares fit of their centres.
//
// Two marks are two measurements; the pads between them hold many more. The row is read from a
// band of pixels along the line joining the marks: how much of each pixel is pad (a blend
// between the pad colour and the board colour, so anti-aliased edges count by their share), and
// from that one profile along the row:
// - the number of pitches between the marks: the count that puts the most pad on the expected
//   centres and the least in the gaps halfway between, the largest such count where several
//   come within RowCountTolerance of the best (a count a third of the true one does as well);
// - each pad's centre: the centroid of its pitch-wide window, the window moved onto it until it
//   settles; a drilled pad is symmetric, so its hole does not move it;
// - the fit of centre against index along the row, and across it, which corrects the line's
//   direction for a second pass.
// Pads that do not fit are left out and counted: first those whose amount of pad differs from
// the row's median by more than RowMassTolerance of it (a missing pad, a via, a pad with a
// blob), then, worst first, any whose residual exceeds RowOutlierSigmas robust standard
// deviations (1.4826 times the median absolute residual) and at least RowOutlierFloor pixels.
// No row is found (and the marks stand as they are) unless at least MinRowPads pads and two
// thirds of the row are fitted, and the fitted end pads lie within RowEndTolerance pitches and
// RowEndReach pixels of the marks: a click lands near a pad's centre, or the snap finds it.

#include "core/feature_centre.h"

#include <cstdint>
#include <optional>

// The pixels a row is read from. Reads stay within Width x Height.
class TPixelSource {
public:
    virtual ~TPixelSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // 0xRRGGBB of the pixel; any higher bits are ignored.
    virtual std::uint32_t At(int AX, int AY) const = 0;
};

// A TPixelRegion read as a whole picture (its Left and Top taken as 0).
class TRegionPixels : public TPixelSource {
public:
    explicit TRegionPixels(const TPixelRegion &ARegion) : FRegion(ARegion) {}
    int Width() const override { return FRegion.Width; }
    int Height() const override { return FRegion.Height; }
    std::uint32_t At(int AX, int AY) const override {
        return FRegion.Pixels[static_cast<std::ptrdiff_t>(AY) * FRegion.Stride + AX];
    }

private:
    TPixelRegion FRegion;
};

// A position in pixels: pixel i's centre is i.
struct TPicturePoint {
    double Column = 0, Row = 0;
    bool operator==(const TPicturePoint &) const = default;
};

struct TRowFit {
    // The fitted centres of the first and the last pad: the two marked ones.
    TPicturePoint First, Last;
    std::int32_t Pitches = 0;   // the row's pitches between them
    std::int32_t Fitted = 0;    // pads whose centres took part in the fit
    std::int32_t LeftOut = 0;   // Pitches + 1 - Fitted
    double LargestResidual = 0; // pixels along the row, among the fitted pads
    // The distance from First to Last, and its standard uncertainty: each pad's centre as
    // uncertain as the larger of the fit's residual scatter and what its edges allow
    // (EdgeUncertaintyHard or EdgeUncertaintyAntiAliased on each side).
    double Length = 0, LengthUncertainty = 0;
    // The user's word that the row is not level on the board (a reference between two corners):
    // it is measured along its length and says nothing of the capture's turn. A diagonal with no
    // pitches is two marks measured along the line between them.
    bool Diagonal = false;

    bool operator==(const TRowFit &) const = default;
    // Of the line from First to Last, clockwise from the picture's rows (rows count down),
    // within (-90, 90]; from its columns for a row marked down the picture.
    double Degrees(bool ADown = false) const;
};

inline constexpr double MinRowPitch = 4; // pixels
inline constexpr int MaxRowPitches = 400;
inline constexpr int MinRowPads = 3;
inline constexpr double RowCountTolerance = 0.2;
inline constexpr double RowMassTolerance = 0.5;
inline constexpr double RowOutlierSigmas = 4;
inline constexpr double RowOutlierFloor = 0.25;
inline constexpr double RowEndTolerance = 0.3;
inline constexpr double RowEndReach = 2.5; // pixels

// The row of pads from the pad at AFirst to the pad at ASecond (marks near their centres), or
// nothing where no regular row of at least MinRowPads pads joins them.
std::optional<TRowFit> FitRow(const TPixelSource &APicture, TPicturePoint AFirst,
                              TPicturePoint ASecond);

// Two marks with no row between them: the line from the one to the other, no pitches, each end
// as uncertain along it as its standard uncertainties across (Column) and down (Row) make it.
TRowFit MarksAlone(TPicturePoint AFirst, TPicturePoint ASecond, TPicturePoint AFirstUncertainty,
                   TPicturePoint ASecondUncertainty);
