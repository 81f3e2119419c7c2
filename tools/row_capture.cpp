// SPDX-License-Identifier: MIT
#include "tools/row_capture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rowcapture {

namespace {

// Sub-samples per side of an anti-aliased pixel, so each pixel averages 16 x 16 = 256 points and
// each point weighs 1/256 of its colour.
constexpr int Samples = 16;

// Cosine and sine of the scan's turn, worked out once per call so that the per-sample loops only
// multiply.
struct TTurn {
    double Cos, Sin;
};
TTurn TurnOf(const TScan &AScan) {
    const double Radians = AScan.Degrees * std::numbers::pi / 180;
    return {std::cos(Radians), std::sin(Radians)};
}

// The board point, in mils, under a point of the picture.
void BoardPointOf(double AColumn, double ARow, const TScan &AScan, const TTurn &ATurn, double &AX,
                  double &AY) {
    // The inverse of PixelOf. Each axis turns its pixel offset into mils by its own resolution,
    // then the rotation is undone with PixelOf's transposed matrix. For example, at 96 pixels per
    // inch across and 0 degrees, column OriginColumn + 96 gives Turned = 1000 mils and AX = 1000.
    const double Turned = (AColumn - AScan.OriginColumn) * 1000 / AScan.AcrossPixelsPerInch;
    const double TurnedDown = (ARow - AScan.OriginRow) * 1000 / AScan.DownPixelsPerInch;
    AX = Turned * ATurn.Cos + TurnedDown * ATurn.Sin;
    AY = -Turned * ATurn.Sin + TurnedDown * ATurn.Cos;
}

} // namespace

// The board point is turned by the scan's degrees, then scaled from mils to pixels (pixels per
// inch / 1000) on each axis and shifted to the origin pixel. For example, at 90 degrees and 96
// pixels per inch, (1000, 0) lands at (OriginColumn, OriginRow + 96): the board's x axis runs down
// the picture.
TPixelPosition PixelOf(double AX, double AY, const TScan &AScan) {
    const TTurn Turn = TurnOf(AScan);
    const double Turned = AX * Turn.Cos - AY * Turn.Sin;
    const double TurnedDown = AX * Turn.Sin + AY * Turn.Cos;
    return {AScan.OriginColumn + Turned * AScan.AcrossPixelsPerInch / 1000,
            AScan.OriginRow + TurnedDown * AScan.DownPixelsPerInch / 1000};
}

padcapture::TCapture DrawPads(const std::vector<TRoundPad> &APads, const TScan &AScan) {
    padcapture::TCapture Capture{AScan.Width, AScan.Height, {}};
    // Every pixel starts as the opaque board colour, and pads are blended onto it one after
    // another.
    Capture.Pixels.assign(std::size_t(AScan.Width) * std::size_t(AScan.Height),
                          0xff000000 | AScan.Board);
    const TTurn Turn = TurnOf(AScan);
    // Hard edges take a single sample: with Side 1 the offset (0 + 0.5) / 1 - 0.5 is 0, the
    // pixel's centre.
    const int Side = AScan.Edges == padcapture::ekAntiAliased ? Samples : 1;
    const auto Channel = [](std::uint32_t AColour, int AShift) {
        return double((AColour >> AShift) & 0xff);
    };
    for (const TRoundPad &Pad : APads) {
        const TPixelPosition Centre = PixelOf(Pad.X, Pad.Y, AScan);
        // The pad's radius in pixels at the finer of the two resolutions. In pixels the pad is an
        // ellipse, so the larger axis bounds it at any turn, and 2 more pixels cover rounding. For
        // example, a 60 mil pad at 300 pixels per inch gives 30 * 0.3 + 2 = 11.
        const double Reach =
            Pad.Diameter / 2 * std::max(AScan.AcrossPixelsPerInch, AScan.DownPixelsPerInch) / 1000 +
            2;
        // The box is clipped to the picture. A pad wholly outside gives Left > Right or Top >
        // Bottom, so nothing is drawn.
        const int Left = std::max(0, int(std::floor(Centre.Column - Reach)));
        const int Right = std::min(AScan.Width - 1, int(std::ceil(Centre.Column + Reach)));
        const int Top = std::max(0, int(std::floor(Centre.Row - Reach)));
        const int Bottom = std::min(AScan.Height - 1, int(std::ceil(Centre.Row + Reach)));
        for (int Row = Top; Row <= Bottom; ++Row) {
            for (int Column = Left; Column <= Right; ++Column) {
                int OnPad = 0, InHole = 0;
                for (int Sy = 0; Sy < Side; ++Sy) {
                    for (int Sx = 0; Sx < Side; ++Sx) {
                        double X = 0, Y = 0;
                        // Sub-sample centres form an even grid over the pixel's span from Column -
                        // 0.5 to Column + 0.5. With 16 per side the first sits at Column - 0.5 +
                        // 1/32.
                        BoardPointOf(Column + (Sx + 0.5) / Side - 0.5,
                                     Row + (Sy + 0.5) / Side - 0.5, AScan, Turn, X, Y);
                        const double Distance = std::hypot(X - Pad.X, Y - Pad.Y);
                        // The hole is tested before the copper, so a drilled centre takes the hole
                        // colour.
                        if (Distance <= Pad.Hole / 2)
                            ++InHole;
                        else if (Distance <= Pad.Diameter / 2)
                            ++OnPad;
                    }
                }
                // Untouched pixels keep their colour, including anything earlier pads left there.
                if (OnPad == 0 && InHole == 0)
                    continue;
                std::uint32_t &Pixel = Capture.Pixels[std::size_t(Row) * AScan.Width + Column];
                const double All = Side * Side;
                // Samples that miss this pad keep the pixel's current colour, so a later pad in
                // APads is blended over an earlier one. For example, 64 copper samples of 256 give
                // a quarter copper over three quarters of what was there.
                const double Rest = All - OnPad - InHole;
                std::uint32_t Mixed = 0xff000000;
                // Shifts 0, 8 and 16 cover the three colour bytes; the alpha byte comes from
                // Mixed's opaque start.
                for (int Shift = 0; Shift <= 16; Shift += 8) {
                    const double Value =
                        (OnPad * Channel(AScan.Copper, Shift) +
                         InHole * Channel(AScan.Hole, Shift) + Rest * Channel(Pixel, Shift)) /
                        All;
                    // The weighted mean of 0..255 values stays within 0..255, so the rounded value
                    // fits its byte.
                    Mixed |= std::uint32_t(std::lround(Value)) << Shift;
                }
                Pixel = Mixed;
            }
        }
    }
    return Capture;
}

// Pad Index lies Index * APitch mils from the first pad, along x, or along y when ADown is set.
// For example, AX 100, pitch 100 and count 3 give x = 100, 200, 300. A count of 0 or less gives an
// empty row.
std::vector<TRoundPad> PadRow(double AX, double AY, double APitch, int ACount, double ADiameter,
                              double AHole, bool ADown) {
    std::vector<TRoundPad> Pads;
    for (int Index = 0; Index < ACount; ++Index)
        Pads.push_back(
            {ADown ? AX : AX + Index * APitch, ADown ? AY + Index * APitch : AY, ADiameter, AHole});
    return Pads;
}

} // namespace rowcapture
