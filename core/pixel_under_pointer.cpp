// SPDX-License-Identifier: MIT
#include "core/pixel_under_pointer.h"

#include <cmath>

std::int32_t PixelUnderPointer(double ALogical, double ADevicePixelRatio) {
    // The column whose right edge lies beyond the device pixel's centre: a centre on an edge
    // shows the column to its left. The position is the device pixel divided by the ratio,
    // which need not be exact in binary; a millionth of a pixel absorbs that.
    return static_cast<std::int32_t>(std::ceil(ALogical + 0.5 / ADevicePixelRatio - 1e-6)) - 1;
}
