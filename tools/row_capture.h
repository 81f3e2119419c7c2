// SPDX-License-Identifier: MIT
#pragma once

// Draws rows of round pads as a scanner or a screen would show a board: the board turned on the
// glass by some degrees, and sampled at its own resolution across and down (a scanner's two axes
// differ). Anti-aliased pixels average 16 x 16 samples; hard-edged ones take the colour at their
// centre.

#include "tools/pad_capture.h"

#include <vector>

namespace rowcapture {

struct TRoundPad {
    double X = 0, Y = 0; // the centre on the board, in mils
    double Diameter = 0;
    double Hole = 0; // 0: no hole
};

struct TScan {
    double AcrossPixelsPerInch = 96, DownPixelsPerInch = 96;
    // The board turned clockwise as the picture shows it, about its origin.
    double Degrees = 0;
    // The pixel at which the board's origin lies (pixel i's centre is i).
    double OriginColumn = 0, OriginRow = 0;
    padcapture::TEdgeKind Edges = padcapture::ekAntiAliased;
    int Width = 0, Height = 0;
    std::uint32_t Board = 0x1b5e20, Copper = 0xd4a017, Hole = 0xffffff;
};

struct TPixelPosition {
    double Column, Row;
};

// Where a point of the board, in mils, lies in the picture.
TPixelPosition PixelOf(double AX, double AY, const TScan &AScan);

padcapture::TCapture DrawPads(const std::vector<TRoundPad> &APads, const TScan &AScan);

// ACount pads from (AX, AY) every APitch mils, across the board or down it.
std::vector<TRoundPad> PadRow(double AX, double AY, double APitch, int ACount, double ADiameter,
                              double AHole, bool ADown = false);

} // namespace rowcapture
