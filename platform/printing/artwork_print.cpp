// SPDX-License-Identifier: MIT
#include "platform/printing/artwork_print.h"

#include "platform/printing/printed_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

// Drops the alpha byte so pixels compare by RGB alone, e.g. 0xff336699 becomes 0x336699.
constexpr std::uint32_t ColourMask = 0xffffff;
// Pixels sampled for the main colours: enough for a colour of a thousandth to show clearly.
constexpr qint64 MaxSampledPixels = 4000000;
// Rows converted at a time for pictures not already 32-bit; each chunk starts at a multiple of
// this.
constexpr int ConvertedRows = 64;

// The capture's rows as 0xAARRGGBB: 32-bit pictures are read in place, others converted a few
// rows at a time.
class TCaptureRowReader {
public:
    // Keeps a reference, so APicture must outlive the reader.
    explicit TCaptureRowReader(const QImage &APicture) : FPicture(APicture) {}

    // For other formats a returned row points into FConverted, so it stays valid only until a call
    // that loads another chunk; callers read a row's pixels before asking for a row outside the
    // cached chunk.
    const std::uint32_t *Row(int ARow) {
        if (FPicture.format() == QImage::Format_RGB32 || FPicture.format() == QImage::Format_ARGB32)
            return reinterpret_cast<const std::uint32_t *>(FPicture.constScanLine(ARow));
        if (FConverted.isNull() || ARow < FFirst || ARow >= FFirst + FConverted.height()) {
            // Aligns the chunk, e.g. row 130 loads rows 128 to 191, or fewer at the picture's
            // bottom.
            FFirst = ARow - ARow % ConvertedRows;
            FConverted = FPicture
                             .copy(0, FFirst, FPicture.width(),
                                   std::min(ConvertedRows, FPicture.height() - FFirst))
                             .convertToFormat(QImage::Format_RGB32);
        }
        return reinterpret_cast<const std::uint32_t *>(FConverted.constScanLine(ARow - FFirst));
    }

private:
    const QImage &FPicture;
    QImage FConverted;
    int FFirst = 0;
};

// Compares blue, green and red bytes separately, each within ArtworkColourTolerance; alpha plays
// no part.
bool SameFlatColour(std::uint32_t A, std::uint32_t B) {
    for (int Shift : {0, 8, 16})
        if (std::abs(int((A >> Shift) & 0xff) - int((B >> Shift) & 0xff)) > ArtworkColourTolerance)
            return false;
    return true;
}

// A pixel is flat when it matches its four neighbours; pixels on the picture's border lack a
// neighbour and are never flat.
bool Flat(TCaptureRowReader &ARows, int AX, int AY, int AWidth, int AHeight) {
    if (AX < 1 || AY < 1 || AX + 1 >= AWidth || AY + 1 >= AHeight)
        return false;
    const std::uint32_t Here = ARows.Row(AY)[AX];
    const auto Near = [&](std::uint32_t AOther) { return SameFlatColour(Here, AOther); };
    const std::uint32_t Left = ARows.Row(AY)[AX - 1], Right = ARows.Row(AY)[AX + 1];
    const std::uint32_t Up = ARows.Row(AY - 1)[AX], Down = ARows.Row(AY + 1)[AX];
    return Near(Left) && Near(Right) && Near(Up) && Near(Down);
}

// Index 0 is black and index 1 white.
QImage MonoBand(int AWidth, int AHeight) {
    QImage Band(AWidth, AHeight, QImage::Format_Mono);
    // Black first: the PDF keeps such an image 1 bit deep.
    Band.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return Band;
}

// Copper colours plus the capture's main colours not near any copper colour.
TCopperClasses ClassesOf(const QImage &APicture, const TColours &ACopper) {
    return TCopperClasses(ACopper, OtherColours(CaptureMainColours(APicture), ACopper));
}

} // namespace

// AFeature.Row is in thousandths of a pixel, rounded to the nearest row, e.g. 12499 gives row 12.
// Bounds are clamped to the picture, and nullopt comes back when the row is outside it or no pixel
// on it is flat.
std::optional<std::uint32_t> FeatureColour(const QImage &APicture, const TFeatureCentre &AFeature) {
    TCaptureRowReader Rows(APicture);
    const int Row = int(std::lround(double(AFeature.Row) / 1000));
    const TPixelBox &Box = AFeature.Bounds;
    if (Row < 0 || Row >= APicture.height())
        return std::nullopt;
    for (int X = std::max(Box.Left, 0); X < std::min(Box.Left + Box.Width, APicture.width()); ++X)
        if (Flat(Rows, X, Row, APicture.width(), APicture.height()))
            return Rows.Row(Row)[X] & ColourMask;
    return std::nullopt;
}

std::vector<TColourArea> CaptureMainColours(const QImage &APicture) {
    if (APicture.isNull())
        return {};
    const qint64 Pixels = qint64(APicture.width()) * APicture.height();
    // Every Step-th row, every Step-th column.
    const int Step = std::max<int>(1, int(std::ceil(std::sqrt(double(Pixels) / MaxSampledPixels))));
    std::unordered_map<std::uint32_t, std::uint64_t> Counts;
    TCaptureRowReader Rows(APicture);
    for (int Y = 0; Y < APicture.height(); Y += Step) {
        const std::uint32_t *Row = Rows.Row(Y);
        for (int X = 0; X < APicture.width(); X += Step)
            ++Counts[Row[X] & ColourMask];
    }
    std::vector<TColourArea> Histogram;
    Histogram.reserve(Counts.size());
    for (const auto &[Colour, Count] : Counts)
        Histogram.push_back({Colour, Count * std::uint64_t(Step) * std::uint64_t(Step)});
    // The map's order is unspecified; sorting by colour gives MainColours the same input on every
    // run.
    std::sort(Histogram.begin(), Histogram.end(),
              [](const TColourArea &A, const TColourArea &B) { return A.Colour < B.Colour; });
    return MainColours(Histogram);
}

// Keeps AMain's order; a main colour within tolerance of any copper colour is dropped.
TColours OtherColours(const std::vector<TColourArea> &AMain, const TColours &ACopper) {
    TColours Others;
    for (const TColourArea &Area : AMain)
        if (std::none_of(ACopper.begin(), ACopper.end(), [&](std::uint32_t ACopperColour) {
                return SameFlatColour(Area.Colour, ACopperColour);
            }))
            Others.push_back(Area.Colour);
    return Others;
}

bool DrawArtwork(QPainter &APainter, const QImage &APicture, const TPrintRect &ARect,
                 std::int32_t APrinterDpi, const TColours &ACopper, int AWidthDots,
                 TDrillMode ADrill, bool ANegative, const std::stop_token &AStop) {
    TCaptureRowReader Reader(APicture);
    // Renderer and hole search share one reader, so a chunk converted once serves both.
    const TCaptureRows Rows = [&Reader](int ARow) { return Reader.Row(ARow); };
    TCopperClasses Classes = ClassesOf(APicture, ACopper);
    TArtworkJob Job;
    Job.CaptureWidth = APicture.width();
    Job.CaptureHeight = APicture.height();
    Job.Left = ARect.Left;
    Job.Top = ARect.Top;
    Job.Right = ARect.Right;
    Job.Bottom = ARect.Bottom;
    Job.PrinterDpi = APrinterDpi;
    Job.WidthDots = AWidthDots;
    Job.Negative = ANegative;
    Job.Drill = ADrill;
    // Holes are looked for only when drilling is not taken from the capture and the rect has a
    // width, which would otherwise divide by zero.
    if (ADrill != dmCaptured && ARect.Right != ARect.Left) {
        // The bound in capture pixels, as the capture is printed.
        const double CapturePerDot =
            double(APicture.width()) / std::abs(double(ARect.Right) - ARect.Left);
        // MaxDrillHoleMm in dots, then in capture pixels. If it were 2 mm at 600 dpi that is 47.2
        // dots, and with a 2000-pixel capture over 4000 dots, 23 pixels.
        const int Bound = int(MaxDrillHoleMm / 25.4 * std::abs(APrinterDpi) * CapturePerDot);
        Job.Holes = FindHoles(Job.CaptureWidth, Job.CaptureHeight, Rows, Classes, Bound);
    }
    TArtworkRenderer Renderer(Job, Rows, Classes);
    // Nothing to draw counts as a whole drawing.
    if (Renderer.Width() == 0 || Renderer.Height() == 0)
        return true;
    const int BandRows = PrintBandRows(Renderer.Width(), Renderer.Height(), 1);
    // Each band but the last reaches one row into the next, as a colour print's bands do: where
    // a renderer rounds the edge between two turned bands away from a dot, it still shows ink.
    std::vector<std::uint8_t> Pixels(std::size_t(Renderer.Width()) * std::size_t(BandRows + 1));
    // The rect's top-left corner whichever way its edges are given; bands go down from it.
    const QPoint Corner(std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom));
    APainter.save();
    // No smoothing or lossy compression, so each dot stays one sharp device pixel.
    APainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    APainter.setRenderHint(QPainter::LosslessImageRendering, true);
    const bool Whole =
        ForEachPrintBand(Renderer.Height(), BandRows, AStop, [&](int AFirst, int ACount) {
            // E.g. a height of 1000 in bands of 300 draws 301 rows from 0, 301 from 300, 301 from
            // 600, and 100 from 900, clipped at the bottom.
            const int Drawn = std::min(ACount + 1, Renderer.Height() - AFirst);
            Renderer.RenderBand(AFirst, Drawn, Pixels.data(), Renderer.Width());
            QImage Band = MonoBand(Renderer.Width(), Drawn);
            for (int Row = 0; Row < Drawn; ++Row)
                PackInk(Pixels.data() + std::size_t(Row) * std::size_t(Renderer.Width()),
                        Renderer.Width(), Band.scanLine(Row), 0);
            APainter.drawImage(Corner + QPoint(0, AFirst), Band);
        });
    // Puts back the render hints the caller had.
    APainter.restore();
    // ForEachPrintBand's result, false when AStop ended the bands early.
    return Whole;
}

// An empty picture or size gives a null image.
QImage ArtworkPreview(const QImage &APicture, const TColours &ACopper, int AWidth, int AHeight) {
    if (APicture.isNull() || AWidth <= 0 || AHeight <= 0)
        return QImage();
    TCaptureRowReader Reader(APicture);
    TCopperClasses Classes = ClassesOf(APicture, ACopper);
    TArtworkJob Job;
    Job.CaptureWidth = APicture.width();
    Job.CaptureHeight = APicture.height();
    // The whole picture is mapped onto 0..AWidth by 0..AHeight; Holes is never filled here, so no
    // holes are looked for.
    Job.Right = AWidth;
    Job.Bottom = AHeight;
    TArtworkRenderer Renderer(
        Job, [&Reader](int ARow) { return Reader.Row(ARow); }, Classes);
    std::vector<std::uint8_t> Pixels(std::size_t(AWidth) * std::size_t(AHeight));
    // One band over the full height, with no stop token.
    Renderer.RenderBand(0, AHeight, Pixels.data(), AWidth);
    QImage Preview = MonoBand(AWidth, AHeight);
    for (int Row = 0; Row < AHeight; ++Row)
        PackInk(Pixels.data() + std::size_t(Row) * std::size_t(AWidth), AWidth,
                Preview.scanLine(Row), 0);
    return Preview;
}
