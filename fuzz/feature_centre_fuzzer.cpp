// SPDX-License-Identifier: MIT
// FindFeatureCentre on any region: never a read outside the pixels, and a centre, when there is
// one, inside the region with its bounds.
//   bytes 0 to 5: width and height (1 to 48), the click's column and row, the size bound, the
//   stride's padding; bytes 6 to 11: two colours; then one byte a pixel, the blend of the two
//   colours (0 the first, 255 the second), repeated to fill the region.
#include "core/feature_centre.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ACondition) {
    if (!ACondition)
        std::abort();
}

std::uint32_t Blend(const std::uint8_t *AColours, std::uint8_t AWeight) {
    std::uint32_t Pixel = 0xff000000;
    for (int Channel = 0; Channel < 3; ++Channel) {
        const int Value =
            (AColours[Channel] * (255 - AWeight) + AColours[3 + Channel] * AWeight + 127) / 255;
        Pixel |= static_cast<std::uint32_t>(Value) << (16 - 8 * Channel);
    }
    return Pixel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize) {
    if (ASize < 13)
        return 0;
    const int Width = 1 + AData[0] % 48, Height = 1 + AData[1] % 48;
    const int Column = AData[2] % Width, Row = AData[3] % Height;
    const int Bound = AData[4];
    const int Stride = Width + AData[5] % 3;
    const std::uint8_t *Colours = AData + 6;
    const std::uint8_t *Weights = AData + 12;
    const std::size_t WeightCount = ASize - 12;
    // Exactly the pixels the region spans, so a read beyond them is caught.
    std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(Stride) * (Height - 1) + Width);
    for (std::size_t Index = 0; Index < Pixels.size(); ++Index)
        Pixels[Index] = Blend(Colours, Weights[Index % WeightCount]);
    const TPixelRegion Region{100, 200, Width, Height, Stride, Pixels.data()};
    const auto Centre = FindFeatureCentre(Region, 100 + Column, 200 + Row, Bound);
    if (!Centre)
        return 0;
    Check(Centre->Column >= 100 * 1000 - 500 && Centre->Column <= (100 + Width) * 1000 - 500);
    Check(Centre->Row >= 200 * 1000 - 500 && Centre->Row <= (200 + Height) * 1000 - 500);
    Check(Centre->ColumnUncertainty > 0 && Centre->RowUncertainty > 0);
    const TPixelBox &Bounds = Centre->Bounds;
    Check(Bounds.Left >= 100 && Bounds.Top >= 200 && Bounds.Width >= MinFeatureExtent &&
          Bounds.Height >= MinFeatureExtent && Bounds.Width <= Bound && Bounds.Height <= Bound &&
          Bounds.Left + Bounds.Width <= 100 + Width && Bounds.Top + Bounds.Height <= 200 + Height);
    return 0;
}
