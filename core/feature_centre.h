// SPDX-License-Identifier: MIT
#pragma once

// Finds the centre of the board feature under a click (a pad, a via, a hole) to a fraction of
// a pixel, from the pixels of a small region around the click.
//
// What counts as a feature:
// - The clicked colour: the flat colour of the clicked pixel (one equal to its four neighbours
//   within FlatColourTolerance in every channel), or, when the click lands on an edge pixel,
//   the flat colour of the 5 x 5 pixels around it nearest to the clicked one. The surround is
//   the flat colour met first most often going left, right, up and down from there. A pixel
//   belongs to the feature when it is the clicked colour, or a blend of it and the surround
//   (within the tolerance of the line between them) that is at least half the clicked colour,
//   as anti-aliased edges are.
// - The connected (4-neighbour) region of that colour around the click, with every hole in it
//   filled: a drilled pad is its ring with its hole. A click in the hole finds the hole, and
//   then the pad around it if there is one (at most PadToHoleRatio times the hole's size):
//   its edges are longer, so its centre, the hole's too, is better known.
// - Thin attachments cut off: the region is opened with a disc of AttachmentFraction times the
//   feature's half-width, so tracks narrower than that fraction of the feature's narrower width
//   are cut off; rows or columns where they join are left out of the centre.
// - One pad, not a group or a part: its width along rows and columns rises to one peak (no
//   waist between two shapes), it fills most of its convex hull (no arc, no L), turned half way
//   round its centre it covers itself, no line of blended pixels runs through its inside (two
//   pads read as one across a pixel), at most a fifth of its lines stray from the centre (a
//   wide stub, pins joined by a wide track), and, below SmallFeature pixels, nothing of its
//   colour joins it. Below SmallFeature pixels, where a pixel or two is all a stub or a
//   relief's spoke shows, it must also have projections that mirror themselves, no third
//   colour against it (text, a line) and, with hard edges, no line that its colour goes on
//   from, no other shape of its colour within three pixels (another arc of a relief's gap),
//   and not be a full rectangle longer than wide (a round pad with a stub, in hard pixels);
//   hard-edged pads of any size must have no third colour against them, and lines whose
//   centres agree. Such a feature is still taken as the hole of a pad around it. Otherwise the
//   click is refused (srNotOnePad).
// - Then it must be: wholly inside the region and the picture, with a margin of EdgeMargin
//   pixels; no wider and no higher than the size bound (the caller's, and at most
//   MaxFeatureExtent); at least MinFeatureExtent pixels wide and high; compact (it fills at
//   least MinFillRatio of its bounding box, and is at most MaxAspectRatio times longer than
//   wide); with at most one hole, in material at least MinRingFraction of its narrower side
//   thick (a silkscreen outline or an "8" is not a pad); and the click must lie on it, not on
//   an attachment.
// Text and silkscreen: strokes under three pixels wide have no flat pixel and are never
// features; wider ones are features of their own colour where they pass these rules (a filled
// dot, a bold "O" or "0", which is a ring as a pad's is).
// Anything else (open board, a copper pour, a long track, text, a feature cut by the region's
// edge or over the bound) is no feature, and the caller marks the clicked pixel as it is.
//
// The centre: each row through the feature gives the midpoint of its two edges, each edge
// placed where a sharp edge with the same area would be (the coverage of its edge pixels
// summed); for a feature symmetric about a vertical line that midpoint is exact on every row
// that crosses a fully covered pixel. The centre column is the mean of the middle half of the
// rows' midpoints, so rows spoiled by a joining track or a close neighbour drop out; with hard
// edges it is the middle of the span of centres every row's pixels allow. The centre row is
// found the same way from the columns.

#include <cstddef>
#include <cstdint>
#include <optional>

// Plain pixel data of a rectangle of a picture.
struct TPixelRegion {
    int Left = 0, Top = 0; // the region's top-left pixel in the picture
    int Width = 0, Height = 0;
    std::ptrdiff_t Stride = 0;             // pixels from the start of one row to the next
    const std::uint32_t *Pixels = nullptr; // 0xAARRGGBB, top row first; alpha is ignored
};

// A rectangle of picture pixels: columns Left to Left + Width - 1, rows Top to Top + Height - 1.
struct TPixelBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TPixelBox &) const = default;
};

// A position in thousandths of a pixel, in column (row) units: the centre of pixel column i
// is exactly i * 1000, its left edge i * 1000 - 500.
struct TFeatureCentre {
    std::int64_t Column = 0, Row = 0;
    // The standard uncertainty (1 sigma) of Column and Row, in thousandths of a pixel.
    // Hard edges: each line's pixels place its midpoint within half a pixel, all lines share
    // one, and the centre is anywhere in the span where those half pixels meet (a whole pixel
    // for a square pad, less for a round one), so the span / sqrt(12), never less than the
    // error but by sqrt(3). Anti-aliased edges: each line's midpoint is as uncertain as one of
    // its edges, since the two edges of a pad err together; an edge is placed to 1 / sqrt(12)
    // of the renderer's step (1 / N where partly covered pixels take levels on a grid of 1 / N,
    // the 8-bit levels where they take any), widened by a lossy encoder's noise and by a
    // measured margin;
    // lines count as independent only as far as their edges differ; the lines' own scatter
    // adds; and, where the edges are anti-aliased, a bias for what the edge model cannot know:
    // the difference between reading the coverage as stored and as linear light.
    std::int64_t ColumnUncertainty = 0, RowUncertainty = 0;
    bool AntiAliased = false; // most of its left and right edges showed partial coverage
    // The feature's pixels at least half covered, attachments cut off, for drawing.
    TPixelBox Bounds;
};

constexpr int FlatColourTolerance = 24;
constexpr double AttachmentFraction = 0.6;
constexpr int EdgeMargin = 2;
constexpr int MinFeatureExtent = 3;
constexpr int MaxFeatureExtent = 254;
constexpr double MinFillRatio = 0.6;
constexpr double MaxAspectRatio = 4.0;
constexpr double MinRingFraction = 0.15;
constexpr int PadToHoleRatio = 4;
// An edge whose partly covered pixels take any level: the 8-bit levels and the renderer's own
// rounding of its coverage.
constexpr double EdgeUncertaintyContinuous = 0.004;
constexpr double EdgeUncertaintyHard = 0.28867513459481287; // 1 / sqrt(12)

// The region to hand to FindFeatureCentre for a click on pixel (AColumn, ARow) of a picture of
// APictureWidth x APictureHeight pixels with a size bound of AMaxExtent pixels: every feature
// within the bound that the click can lie on, with its margin, clipped to the picture. Empty
// when the click lies outside the picture.
TPixelBox SnapRegionAround(int AColumn, int ARow, int APictureWidth, int APictureHeight,
                           int AMaxExtent);

// Why a click found no centre.
enum TSnapRefusal {
    srNoFeature,    // open board, a pour, a track, thin text: nothing pad-like under it
    srNotOnePad,    // something pad-like, but not one pad: a group joined by copper, a pad cut
                    // by something over it, an arc of a gap, pads read as one across a pixel
    srEdgesUnclear, // a pad whose edges could not be read
};

// The feature under the picture pixel (AColumn, ARow), no wider and no higher than AMaxExtent
// pixels (and MaxFeatureExtent), or nothing, with the reason in AWhy when given. The click must
// lie inside ARegion.
std::optional<TFeatureCentre> FindFeatureCentre(const TPixelRegion &ARegion, int AColumn, int ARow,
                                                int AMaxExtent, TSnapRefusal *AWhy = nullptr);
