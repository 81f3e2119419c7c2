// SPDX-License-Identifier: MIT
#include "platform/feature_snap.h"

#include <algorithm>

// The result is a quarter of the visible width, by integer division, kept within MinFeatureExtent
// and MaxFeatureExtent. For example, 803 gives 200 before the clamp.
int FeatureSizeBound(int AVisibleWidth) {
    return std::clamp(AVisibleWidth / 4, MinFeatureExtent, MaxFeatureExtent);
}

std::optional<TFeatureCentre> SnapToFeature(const QImage &APicture, QPoint AClick,
                                            int AVisibleWidth, TSnapRefusal *AWhy) {
    // AWhy is set before any early return, so every empty result reports srNoFeature unless
    // FindFeatureCentre says otherwise.
    if (AWhy)
        *AWhy = srNoFeature;
    const int Bound = FeatureSizeBound(AVisibleWidth);
    const TPixelBox Box =
        SnapRegionAround(AClick.x(), AClick.y(), APicture.width(), APicture.height(), Bound);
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
    // The stride is counted in 32-bit pixels, because RGB32 takes 4 bytes per pixel.
    Pixels.Stride = Region.bytesPerLine() / 4;
    // Pixels points into Region, which outlives the call below. Left and Top are the region's
    // offset, and the click stays in picture coordinates.
    Pixels.Pixels = reinterpret_cast<const std::uint32_t *>(Region.constBits());
    return FindFeatureCentre(Pixels, AClick.x(), AClick.y(), Bound, AWhy);
}
