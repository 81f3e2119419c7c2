// SPDX-License-Identifier: MIT
#include "tools/pad_capture.h"

#include "tools/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

namespace padcapture {

namespace {

// Signed distance in mils from a point to a shape's outline, negative inside. For boxes and
// octagons outside it is at most the true distance, which is all Draw needs.
double SignedDistance(const TShape &AShape, double AX, double AY) {
    // Dx and Dy fold the point into the first quadrant about the centre, which suffices for the
    // four symmetric kinds; the stroke case works from AX and AY instead, since a stroke is not
    // symmetric about its start.
    const double Dx = std::abs(AX - AShape.X), Dy = std::abs(AY - AShape.Y);
    switch (AShape.Kind) {
    case skDisc:
        // The distance to the centre minus the radius: a disc 80 across, seen from 50 mils off its
        // centre, gives 50 - 40 = 10.
        return std::hypot(Dx, Dy) - AShape.Width / 2;
    case skBox:
        // The larger of the two axis overshoots. Beyond a corner this falls short of the true
        // Euclidean distance, which is the lower bound the comment above allows.
        return std::max(Dx - AShape.Width / 2, Dy - AShape.Height / 2);
    case skOctagon: {
        const double Half = AShape.Width / 2;
        // The octagon is the overlap of the axis-aligned square and the same square turned 45
        // degrees, both Half from the centre to their flats. For Half 40 at Dx = Dy = 30, both
        // axis terms are -10 but the diagonal term is 42.4 - 40 = 2.4, so the point lies just
        // outside the cut corner.
        return std::max({Dx - Half, Dy - Half, (Dx + Dy) / std::sqrt(2.0) - Half});
    }
    case skOblong: {
        // An oblong is a segment along its longer side, grown by Radius all round. One of HalfX
        // and HalfY is always 0. For 60 x 110, Radius is 30, HalfX is 0 and HalfY is 25, so a
        // point 55 mils along the axis gives hypot(0, 30) - 30 = 0, on the outline.
        const double Radius = std::min(AShape.Width, AShape.Height) / 2;
        const double HalfX = AShape.Width / 2 - Radius, HalfY = AShape.Height / 2 - Radius;
        return std::hypot(std::max(0.0, Dx - HalfX), std::max(0.0, Dy - HalfY)) - Radius;
    }
    case skStroke: {
        // T is the projection of the point onto the segment, clamped to [0, 1] so that the ends
        // become round caps. A stroke of zero length (Length2 0) takes T = 0 and becomes a disc
        // Width across at its start.
        const double Ux = AShape.X2 - AShape.X, Uy = AShape.Y2 - AShape.Y;
        const double Length2 = Ux * Ux + Uy * Uy;
        const double T =
            Length2 == 0
                ? 0
                : std::clamp(((AX - AShape.X) * Ux + (AY - AShape.Y) * Uy) / Length2, 0.0, 1.0);
        return std::hypot(AX - (AShape.X + T * Ux), AY - (AShape.Y + T * Uy)) - AShape.Width / 2;
    }
    }
    // Reached only for a Kind outside the listed cases, which then counts as one mil outside, so
    // it is never drawn.
    return 1;
}

struct TSample {
    double X, Y; // within the pixel, from its top-left corner, in pixels
};

// The standard multisample positions, in sixteenths of a pixel from its centre.
std::vector<TSample> Positions(std::initializer_list<std::pair<int, int>> ASixteenths) {
    std::vector<TSample> Samples;
    for (const auto &[X, Y] : ASixteenths)
        Samples.push_back({0.5 + X / 16.0, 0.5 + Y / 16.0});
    return Samples;
}

// ekHard, and anything else unlisted, takes the single centre sample. The two anti-aliased kinds
// take 256 samples at the centres of a 16 x 16 grid of cells.
std::vector<TSample> SamplesOf(TEdgeKind AEdges) {
    switch (AEdges) {
    case ekMultisample2:
        return Positions({{4, 4}, {-4, -4}});
    case ekMultisample4:
        return Positions({{-2, -6}, {6, -2}, {-6, 2}, {2, 6}});
    case ekMultisample8:
        return Positions({{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}});
    case ekAntiAliased:
    case ekGammaAntiAliased: {
        constexpr int Side = 16;
        std::vector<TSample> Samples;
        for (int Y = 0; Y < Side; ++Y)
            for (int X = 0; X < Side; ++X)
                Samples.push_back({(X + 0.5) / Side, (Y + 0.5) / Side});
        return Samples;
    }
    default:
        return {{0.5, 0.5}};
    }
}

// Channel 0 is red (bits 16 to 23), 1 green and 2 blue, each as a value from 0 to 255.
double Channel(std::uint32_t AColour, int AChannel) {
    return (AColour >> (16 - 8 * AChannel)) & 0xff;
}
// ToLinear and FromLinear are the sRGB transfer curve and its inverse, mapping 0 to 255 onto 0 to
// 1 and back. Averaging black and white in linear light gives FromLinear(0.5), about 187.5, which
// Pack rounds to 188, where a plain average gives 127.5.
double ToLinear(double AValue) {
    const double V = AValue / 255;
    return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
}
double FromLinear(double ALinear) {
    const double V =
        ALinear <= 0.0031308 ? ALinear * 12.92 : 1.055 * std::pow(ALinear, 1 / 2.4) - 0.055;
    return V * 255;
}

// Rounds and clamps each channel to 0 to 255, so a value just past 255 cannot carry into the next
// channel. The alpha byte is always opaque.
std::uint32_t Pack(const double (&AChannels)[3]) {
    std::uint32_t Pixel = 0xff000000;
    for (int Channel = 0; Channel < 3; ++Channel)
        Pixel |= static_cast<std::uint32_t>(std::clamp(std::lround(AChannels[Channel]), 0L, 255L))
                 << (16 - 8 * Channel);
    return Pixel;
}

TCapture DrawSampled(const TScene &AScene, double APixelsPerInch, TEdgeKind AEdges) {
    TCapture Capture;
    // Sizes are rounded to whole pixels, so non-integer resolutions work: 2400 mils at 1003 pixels
    // per inch is 2407.2, which gives 2407 columns.
    Capture.Width = static_cast<int>(std::lround(AScene.WidthMils * APixelsPerInch / 1000));
    Capture.Height = static_cast<int>(std::lround(AScene.HeightMils * APixelsPerInch / 1000));
    Capture.Pixels.reserve(static_cast<std::size_t>(Capture.Width) * Capture.Height);
    const std::vector<TSample> Samples = SamplesOf(AEdges);
    const bool Linear = AEdges == ekGammaAntiAliased;
    // At 1000 pixels per inch a pixel is 1 mil, and HalfDiagonal is about 0.707 mil. Every point
    // of a pixel lies within HalfDiagonal of its centre. So a centre distance at or below
    // -HalfDiagonal means the shape covers the whole pixel, and one at or above +HalfDiagonal
    // means it misses the pixel. The outside distances for boxes and octagons are lower bounds, so
    // that second test still holds for them.
    const double Pixel = 1000 / APixelsPerInch; // mils
    const double HalfDiagonal = Pixel * std::sqrt(0.5);
    std::vector<const TShape *> Straddling;
    for (int Y = 0; Y < Capture.Height; ++Y) {
        for (int X = 0; X < Capture.Width; ++X) {
            const double CentreX = (X + 0.5) * Pixel, CentreY = (Y + 0.5) * Pixel;
            // The colour under the whole pixel, and the shapes above it whose edge crosses it.
            std::uint32_t Base = AScene.Board;
            Straddling.clear();
            for (const TShape &Shape : AScene.Shapes) {
                const double Distance = SignedDistance(Shape, CentreX, CentreY);
                // A shape covering the whole pixel becomes the base and drops the straddlers found
                // so far, since it hides them. Straddlers found later, which lie above it, are
                // kept.
                if (Distance <= -HalfDiagonal) {
                    Base = Shape.Colour;
                    Straddling.clear();
                } else if (Distance < HalfDiagonal) {
                    Straddling.push_back(&Shape);
                }
            }
            // No edge crosses the pixel, so every sample would come out as Base. The per-sample
            // work is skipped.
            if (Straddling.empty()) {
                Capture.Pixels.push_back(0xff000000 | Base);
                continue;
            }
            double Sums[3] = {0, 0, 0};
            for (const TSample &Sample : Samples) {
                const double SampleX = (X + Sample.X) * Pixel, SampleY = (Y + Sample.Y) * Pixel;
                std::uint32_t Colour = Base;
                // Straddling keeps scene order, so the last shape that contains the sample wins,
                // just as later shapes lie over earlier ones.
                for (const TShape *Shape : Straddling)
                    if (SignedDistance(*Shape, SampleX, SampleY) <= 0)
                        Colour = Shape->Colour;
                for (int Index = 0; Index < 3; ++Index)
                    Sums[Index] +=
                        Linear ? ToLinear(Channel(Colour, Index)) : Channel(Colour, Index);
            }
            // For ekGammaAntiAliased the mean is taken in linear light and only then turned back
            // into an sRGB value.
            for (double &Sum : Sums)
                Sum = Linear ? FromLinear(Sum / Samples.size()) : Sum / Samples.size();
            Capture.Pixels.push_back(Pack(Sums));
        }
    }
    return Capture;
}

} // namespace

// Returns an empty string for a value outside TEdgeKind.
const char *EdgeKindName(TEdgeKind AEdges) {
    switch (AEdges) {
    case ekHard:
        return "hard";
    case ekAntiAliased:
        return "area anti-aliased";
    case ekGammaAntiAliased:
        return "gamma anti-aliased";
    case ekMultisample2:
        return "2x multisampled";
    case ekMultisample4:
        return "4x multisampled";
    case ekMultisample8:
        return "8x multisampled";
    case ekBoxDown2:
        return "2x box-filtered down";
    case ekBoxDown3:
        return "3x box-filtered down";
    }
    return "";
}

double ColumnOf(double AMils, double APixelsPerInch) {
    // The centre of column n lies at (n + 0.5) pixels, as in DrawSampled. So 200 mils at 1000
    // pixels per inch gives 199.5, the edge between columns 199 and 200.
    return AMils * APixelsPerInch / 1000 - 0.5;
}

TCapture Draw(const TScene &AScene, double APixelsPerInch, TEdgeKind AEdges) {
    // The box kinds draw hard at Factor times the resolution and average each Factor x Factor
    // block of plain channel values, not linear ones.
    if (AEdges != ekBoxDown2 && AEdges != ekBoxDown3)
        return DrawSampled(AScene, APixelsPerInch, AEdges);
    const int Factor = AEdges == ekBoxDown2 ? 2 : 3;
    const TCapture Fine = DrawSampled(AScene, APixelsPerInch * Factor, ekHard);
    TCapture Capture;
    Capture.Width = static_cast<int>(std::lround(AScene.WidthMils * APixelsPerInch / 1000));
    Capture.Height = static_cast<int>(std::lround(AScene.HeightMils * APixelsPerInch / 1000));
    Capture.Pixels.reserve(static_cast<std::size_t>(Capture.Width) * Capture.Height);
    for (int Y = 0; Y < Capture.Height; ++Y) {
        for (int X = 0; X < Capture.Width; ++X) {
            double Sums[3] = {0, 0, 0};
            for (int Dy = 0; Dy < Factor; ++Dy) {
                for (int Dx = 0; Dx < Factor; ++Dx) {
                    // The fine capture may be a pixel short where the sizes round apart.
                    const int FineX = std::min(Fine.Width - 1, X * Factor + Dx);
                    // For 2400 mils at 100.3 pixels per inch with ekBoxDown3, the capture is
                    // lround(240.72) = 241 wide but the fine one only lround(722.16) = 722. The
                    // last column would then read fine column 722, so it is clamped to 721.
                    const int FineY = std::min(Fine.Height - 1, Y * Factor + Dy);
                    const std::uint32_t Colour =
                        Fine.Pixels[static_cast<std::size_t>(FineY) * Fine.Width + FineX];
                    for (int Index = 0; Index < 3; ++Index)
                        Sums[Index] += Channel(Colour, Index);
                }
            }
            for (double &Sum : Sums)
                Sum /= Factor * Factor;
            Capture.Pixels.push_back(Pack(Sums));
        }
    }
    return Capture;
}

// The hole is a disc pushed after the pad, so it is drawn over it. An AHole of 0 or below adds
// nothing, and AHoleColour is then unused.
std::vector<TShape> Pad(TShape AShape, double AHole, std::uint32_t AHoleColour) {
    std::vector<TShape> Shapes{AShape};
    if (AHole > 0)
        Shapes.push_back({skDisc, AShape.X, AShape.Y, AHole, AHole, 0, 0, AHoleColour});
    return Shapes;
}

std::vector<TShape> Text(const std::string &AText, double AX, double AY, double AHeight,
                         double AStroke, std::uint32_t AColour) {
    // Each glyph as strokes on a grid 4 wide and 6 high, y downwards.
    using TStrokes = std::vector<std::array<double, 4>>;
    // Built once, on the first call. The lookup is exact, so lowercase letters find no glyph.
    static const std::map<char, TStrokes> Glyphs{
        {'A', {{0, 6, 2, 0}, {2, 0, 4, 6}, {1, 3, 3, 3}}},
        {'B', {{0, 0, 0, 6}, {0, 0, 3, 0}, {3, 0, 3, 3}, {0, 3, 4, 3}, {4, 3, 4, 6}, {4, 6, 0, 6}}},
        {'E', {{0, 0, 0, 6}, {0, 0, 4, 0}, {0, 3, 3, 3}, {0, 6, 4, 6}}},
        {'L', {{0, 0, 0, 6}, {0, 6, 4, 6}}},
        {'O', {{0, 0, 4, 0}, {4, 0, 4, 6}, {4, 6, 0, 6}, {0, 6, 0, 0}}},
        {'R', {{0, 6, 0, 0}, {0, 0, 4, 0}, {4, 0, 4, 3}, {4, 3, 0, 3}, {1, 3, 4, 6}}},
        {'T', {{0, 0, 4, 0}, {2, 0, 2, 6}}},
        {'V', {{0, 0, 2, 6}, {2, 6, 4, 0}}},
        {'0', {{0, 0, 4, 0}, {4, 0, 4, 6}, {4, 6, 0, 6}, {0, 6, 0, 0}, {0, 6, 4, 0}}},
        {'1', {{1, 1, 2, 0}, {2, 0, 2, 6}, {1, 6, 3, 6}}},
        {'8', {{0, 0, 4, 0}, {4, 0, 4, 6}, {4, 6, 0, 6}, {0, 6, 0, 0}, {0, 3, 4, 3}}},
        {' ', {}},
    };
    // With AHeight 60, Unit is 10, so a glyph is 40 mils wide. Each character, a missing one
    // included, advances 6 units, which leaves a 2-unit gap.
    const double Unit = AHeight / 6;
    std::vector<TShape> Shapes;
    double Left = AX;
    for (char Letter : AText) {
        const auto Glyph = Glyphs.find(Letter);
        if (Glyph != Glyphs.end())
            for (const auto &[X1, Y1, X2, Y2] : Glyph->second)
                Shapes.push_back({skStroke, Left + X1 * Unit, AY + Y1 * Unit, AStroke, AStroke,
                                  Left + X2 * Unit, AY + Y2 * Unit, AColour});
        Left += 6 * Unit;
    }
    return Shapes;
}

namespace {

constexpr std::uint32_t SolderMask = 0x1b5e20, Copper = 0xd4a017, Silkscreen = 0xf0f0f0;

} // namespace

std::vector<TKnownPad> CalibrationPads() {
    // Three columns 1000 mils (one inch) apart, in rows at 250 and 550 mils.
    return {{200, 250}, {1200, 250}, {2200, 250}, {200, 550}, {1200, 550}, {2200, 550}};
}

TScene CalibrationBoard() {
    TScene Scene{2400, 700, SolderMask, {}};
    // Appends in call order, and that order is the drawing order.
    auto Add = [&](const std::vector<TShape> &AShapes) {
        Scene.Shapes.insert(Scene.Shapes.end(), AShapes.begin(), AShapes.end());
    };
    const std::vector<TKnownPad> Pads = CalibrationPads();
    // Tracks first, so the pads lie over their ends.
    Add({{skStroke, 200, 250, 12, 12, 700, 250, Copper},
         {skStroke, 1200, 250, 16, 16, 1200, 450, Copper},
         {skStroke, 2200, 550, 12, 12, 1700, 450, Copper}});
    // Holes coloured like the solder mask read as the board showing through. The last pad's hole
    // is black instead.
    Add(Pad({skDisc, Pads[0].X, Pads[0].Y, 80, 80, 0, 0, Copper}, 35, SolderMask));
    Add(Pad({skBox, Pads[1].X, Pads[1].Y, 80, 80, 0, 0, Copper}, 35, SolderMask));
    Add(Pad({skOctagon, Pads[2].X, Pads[2].Y, 80, 80, 0, 0, Copper}, 35, SolderMask));
    // The oblong has no hole, so its colour argument of 0 is unused.
    Add(Pad({skOblong, Pads[3].X, Pads[3].Y, 60, 110, 0, 0, Copper}, 0, 0));
    Add(Pad({skDisc, Pads[4].X, Pads[4].Y, 70, 70, 0, 0, Copper}, 25, SolderMask));
    Add(Pad({skDisc, Pads[5].X, Pads[5].Y, 90, 90, 0, 0, Copper}, 40, 0x000000));
    // Eight characters at 60 mils each span x 400 to 880, with the letters running from y 60 to
    // 120.
    Add(Text("TAVREL 1", 400, 60, 60, 8, Silkscreen));
    return Scene;
}

std::string EncodeBmp(const TCapture &ACapture) {
    bmp::THeader Header;
    Header.Width = ACapture.Width;
    Header.Height = ACapture.Height;
    Header.BitCount = 24;
    // The alpha byte is dropped, leaving 0xRRGGBB for the 24-bit packing.
    std::vector<std::uint32_t> Rgb(ACapture.Pixels.size());
    std::transform(ACapture.Pixels.begin(), ACapture.Pixels.end(), Rgb.begin(),
                   [](std::uint32_t APixel) { return APixel & 0xffffff; });
    return bmp::EncodeFile(Header, bmp::PackPixels(24, ACapture.Width, Rgb, false));
}

} // namespace padcapture
