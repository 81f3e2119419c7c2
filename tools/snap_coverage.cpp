// SPDX-License-Identifier: MIT
#include "tools/snap_coverage.h"

#include "core/feature_centre.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

namespace padcapture {

namespace {

constexpr std::uint32_t Board = 0x1b5e20, Copper = 0xd4a017;
constexpr double PairDistanceMils = 1000;

struct TSnapped {
    double Column, Uncertainty; // pixels
    double TrueColumn;
};

// One pad drawn alone at (AX, AY) mils, clicked ADx, ADy pixels from its centre.
std::optional<TSnapped> SnapOne(TEdgeKind AEdges, const TCaptureFilter &AFilter, double AX,
                                double AY, TShapeKind AShape, double ADiameter, double AHole,
                                double AResolution, double ADx, double ADy) {
    // A scene just around the pad: its left edge a whole number of pixels from the pad's true
    // column, so the pad keeps its sub-pixel place.
    const double Pixel = 1000 / AResolution;
    const double Margin = ADiameter + 12 * Pixel;
    const double Left = std::floor((AX - Margin) / Pixel) * Pixel;
    const double Top = std::floor((AY - Margin) / Pixel) * Pixel;
    const double X = AX - Left, Y = AY - Top;
    TScene Scene{X + Margin, Y + Margin, Board,
                 Pad({AShape, X, Y, ADiameter, ADiameter, 0, 0, Copper}, AHole, Board)};
    TCapture Capture = Draw(Scene, AResolution, AEdges);
    if (AFilter)
        Capture = AFilter(Capture);
    const int Column = static_cast<int>(std::lround(ColumnOf(X, AResolution) + ADx));
    const int Row = static_cast<int>(std::lround(ColumnOf(Y, AResolution) + ADy));
    const TPixelRegion Region{
        0, 0, Capture.Width, Capture.Height, Capture.Width, Capture.Pixels.data()};
    const auto Centre = FindFeatureCentre(Region, Column, Row, 250);
    if (!Centre)
        return std::nullopt;
    return TSnapped{Centre->Column / 1000.0, Centre->ColumnUncertainty / 1000.0,
                    ColumnOf(X, AResolution)};
}

} // namespace

TCoverage MeasureCoverage(TEdgeKind AEdges, int APairs, std::uint32_t ASeed,
                          const TCaptureFilter &AFilter) {
    std::mt19937 Random(ASeed);
    auto Uniform = [&](double ALow, double AHigh) {
        return std::uniform_real_distribution<double>(ALow, AHigh)(Random);
    };
    TCoverage Coverage;
    double ErrorSquares = 0, StatedSquares = 0;
    for (int Pair = 0; Pair < APairs; ++Pair) {
        ++Coverage.Pairs;
        const double Resolution = Uniform(90, 300);
        const double Pixel = 1000 / Resolution;
        const double Diameter = Uniform(6, 40) * Pixel;
        const double Hole = Uniform(0, 1) < 0.5 ? Diameter * Uniform(0.3, 0.5) : 0;
        // Half round pads, the rest square and octagonal.
        const double Pick = Uniform(0, 1);
        const TShapeKind Shape = Pick < 0.5 ? skDisc : Pick < 0.75 ? skBox : skOctagon;
        const double X = 300 + Uniform(0, 50), Y = 300 + Uniform(0, 50);
        // Clicks anywhere within the inner half of the pad's radius, off the hole's middle.
        auto Click = [&] { return Uniform(-0.25, 0.25) * Diameter / Pixel; };
        const auto First =
            SnapOne(AEdges, AFilter, X, Y, Shape, Diameter, Hole, Resolution, Click(), Click());
        const auto Second = SnapOne(AEdges, AFilter, X + PairDistanceMils, Y + Uniform(-20, 20),
                                    Shape, Diameter, Hole, Resolution, Click(), Click());
        if (!First || !Second) {
            ++Coverage.Refused;
            continue;
        }
        // Each pad is drawn in a scene of its own, so the distance's error is the difference
        // of the two centres' errors.
        const double DistanceError =
            (Second->Column - Second->TrueColumn) - (First->Column - First->TrueColumn);
        const double Stated = std::hypot(First->Uncertainty, Second->Uncertainty);
        if (std::abs(DistanceError) > 2 * Stated)
            ++Coverage.Outside;
        ErrorSquares += DistanceError * DistanceError;
        StatedSquares += Stated * Stated;
        Coverage.WorstError = std::max(Coverage.WorstError, std::abs(DistanceError));
    }
    const int Snapped = Coverage.Pairs - Coverage.Refused;
    if (Snapped > 0) {
        Coverage.ObservedStd = std::sqrt(ErrorSquares / Snapped);
        Coverage.StatedStd = std::sqrt(StatedSquares / Snapped);
    }
    return Coverage;
}

std::string CoverageHeader() {
    return "| Edges | Pairs | Refused | Outside ±2σ | Observed σ (px) | Stated σ (px) | Stated / "
           "observed | Worst error (px) |\n|---|---|---|---|---|---|---|---|\n";
}

std::string CoverageRow(const std::string &AName, const TCoverage &ACoverage) {
    char Row[256];
    std::snprintf(Row, sizeof Row, "| %s | %d | %d | %.1f %% | %.4f | %.4f | %.2f | %.3f |\n",
                  AName.c_str(), ACoverage.Pairs, ACoverage.Refused,
                  100 * ACoverage.OutsideFraction(), ACoverage.ObservedStd, ACoverage.StatedStd,
                  ACoverage.StatedToObserved(), ACoverage.WorstError);
    return Row;
}

} // namespace padcapture
