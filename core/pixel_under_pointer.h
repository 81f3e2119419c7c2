// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The picture pixel drawn under a pointer at ALogical, in the picture's own logical pixels, on a
// screen of ADevicePixelRatio: the screen samples the picture at the centres of its device
// pixels (a centre on a column's edge taking the column to its left), and the pointer stands on
// the left or top edge of one of them.
std::int32_t PixelUnderPointer(double ALogical, double ADevicePixelRatio);
