// SPDX-License-Identifier: MIT
#include "platform/marking/feature_snap.h"

#include <algorithm>

int FeatureSizeBound(int AVisibleWidth) {
    // For example, a visible width of 2000 gives 500, which is then brought within the min and max
    // extents.
    return std::clamp(AVisibleWidth / 4, MinFeatureExtent, MaxFeatureExtent);
}

std::optional<TFeatureCentre> SnapToFeature(const QImage &APicture, QPoint AClick,
                                            int AVisibleWidth, TSnapRefusal *AWhy) {
    // AWhy is filled in first, so that the early returns below report srNoFeature.
    if (AWhy)
        *AWhy = srNoFeature;
    const int Bound = FeatureSizeBound(AVisibleWidth);
    const TPixelBox Box =
        SnapRegionAround(AClick.x(), AClick.y(), APicture.width(), APicture.height(), Bound);
    // An empty box, or a null picture, ends the search with no feature and nothing read.
    if (Box.Width == 0 || APicture.isNull())
        return std::nullopt;
    // Only the small region is converted, whatever the picture's format.
    const QImage Region = APicture.copy(Box.Left, Box.Top, Box.Width, Box.Height)
                              .convertToFormat(QImage::Format_RGB32);
    if (Region.isNull())
        return std::nullopt;
    TPixelRegion Pixels;
    Pixels.Left = Box.Left;
    Pixels.Top = Box.Top;
    Pixels.Width = Region.width();
    Pixels.Height = Region.height();
    // RGB32 packs each pixel in 4 bytes, so the line length in bytes over 4 is the stride in
    // pixels.
    Pixels.Stride = Region.bytesPerLine() / 4;
    Pixels.Pixels = reinterpret_cast<const std::uint32_t *>(Region.constBits());
    return FindFeatureCentre(Pixels, AClick.x(), AClick.y(), Bound, AWhy);
}

namespace {

// The formats a capture opens in, read without converting the picture.
class TImagePixels : public TPixelSource {
public:
    // This adapter keeps only a reference to the picture, so it must not outlive it.
    // FitRowInPicture makes it a temporary that lasts just for the FitRow call.
    explicit TImagePixels(const QImage &APicture) : FPicture(APicture) {}
    int Width() const override { return FPicture.width(); }
    int Height() const override { return FPicture.height(); }
    std::uint32_t At(int AX, int AY) const override {
        // The line is looked up for each pixel asked for, so only the pixels that FitRow reads are
        // ever touched.
        const uchar *Line = FPicture.constScanLine(AY);
        switch (FPicture.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return reinterpret_cast<const std::uint32_t *>(Line)[AX];
        case QImage::Format_RGB888: {
            // RGB888 stores red, green and blue bytes in that order, and they are packed here as
            // 0x00RRGGBB.
            const uchar *Pixel = Line + 3 * AX;
            return std::uint32_t(Pixel[0]) << 16 | std::uint32_t(Pixel[1]) << 8 | Pixel[2];
        }
        default:
            // Every other format goes through QImage::pixel, which converts one pixel at a time.
            return FPicture.pixel(AX, AY);
        }
    }

private:
    const QImage &FPicture;
};

} // namespace

std::optional<TRowFit> FitRowInPicture(const QImage &APicture, TPicturePoint AFirst,
                                       TPicturePoint ASecond) {
    // A null picture gives nothing without calling FitRow.
    if (APicture.isNull())
        return std::nullopt;
    return FitRow(TImagePixels(APicture), AFirst, ASecond);
}
