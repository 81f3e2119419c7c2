// SPDX-License-Identifier: MIT
#pragma once

// Draws synthetic board captures at any resolution, non-integer ones included, with every
// shape at a known position: pads (round, square, octagonal, oblong), holes, tracks and
// stroked text, with edges drawn as screens draw them (TEdgeKind).
//
// Positions are in mils from the capture's top-left corner. At a resolution of R pixels per
// inch, a point at X mils lies in column X * R / 1000 - 0.5, counting the centre of the first
// column as 0 (ColumnOf).

#include <cstdint>
#include <string>
#include <vector>

namespace padcapture {

enum TEdgeKind {
    ekHard,             // the colour at the pixel's centre
    ekAntiAliased,      // the mean colour of 16 x 16 samples over the pixel (coverage by area)
    ekGammaAntiAliased, // the same samples averaged in linear light (sRGB), as compositors do
    ekMultisample2,     // the mean of the standard 2, 4 or 8 multisample positions
    ekMultisample4,
    ekMultisample8,
    ekBoxDown2, // drawn hard at twice the resolution, each 2 x 2 block averaged: a high-DPI
    ekBoxDown3, // screen captured and scaled down; the same at three times
};
inline constexpr TEdgeKind AllEdgeKinds[] = {ekHard,         ekAntiAliased,  ekGammaAntiAliased,
                                             ekMultisample2, ekMultisample4, ekMultisample8,
                                             ekBoxDown2,     ekBoxDown3};
const char *EdgeKindName(TEdgeKind AEdges);

enum TShapeKind {
    skDisc,    // Width across
    skBox,     // Width x Height
    skOctagon, // Width across the flats, a regular octagon
    skOblong,  // Width x Height with fully rounded ends
    skStroke,  // from (X, Y) to (X2, Y2), Width wide, with round ends: tracks and text
};

struct TShape {
    TShapeKind Kind = skDisc;
    double X = 0, Y = 0; // the centre, or the stroke's start
    double Width = 0, Height = 0;
    double X2 = 0, Y2 = 0;    // the stroke's end
    std::uint32_t Colour = 0; // 0xRRGGBB
};

// Shapes drawn in order over the board colour, later ones over earlier ones.
struct TScene {
    double WidthMils = 0, HeightMils = 0;
    std::uint32_t Board = 0;
    std::vector<TShape> Shapes;
};

struct TCapture {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels; // 0xffRRGGBB, top row first
};

TCapture Draw(const TScene &AScene, double APixelsPerInch, TEdgeKind AEdges);

// The column (or row) in which a position in mils lies at a resolution.
double ColumnOf(double AMils, double APixelsPerInch);

// A pad and its hole, AHole mils across in AHoleColour (none when AHole is 0).
std::vector<TShape> Pad(TShape AShape, double AHole, std::uint32_t AHoleColour);

// Strokes writing AText (the letters of "ABELORTV", the digits 0, 1 and 8 and the blank; any
// other character leaves a gap) with its top-left corner at (AX, AY), letters
// AHeight mils high with strokes AStroke mils wide.
std::vector<TShape> Text(const std::string &AText, double AX, double AY, double AHeight,
                         double AStroke, std::uint32_t AColour);

// The calibration board: a capture of 2400 x 700 mils, copper pads on green solder mask, with
// the pads of CalibrationPads (centres one inch and two inches apart along a row), tracks
// attached to them, and silkscreen text.
TScene CalibrationBoard();
struct TKnownPad {
    double X, Y; // mils
};
std::vector<TKnownPad> CalibrationPads();

// A Windows BMP file (24 bits a pixel, bottom-up) of the capture.
std::string EncodeBmp(const TCapture &ACapture);

} // namespace padcapture
