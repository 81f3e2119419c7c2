// SPDX-License-Identifier: MIT
#include "core/bitmap_resolution.h"

#include "core/exact_mark.h"
#include "core/numbers.h"

// A ratio down always makes it fractional. Otherwise the exact ratio is cross-multiplied against
// the whole dpi in TInt128 rather than divided, so the comparison involves no rounding.
bool TBitmapResolution::IsFractional() const {
    if (HasDown())
        return true;
    return ReferencePicometres != 0 &&
           TInt128(DistanceMilli) * (PicometresPerInch / MilliPerPixel) !=
               TInt128(WholeDpi) * ReferencePicometres;
}

// With only the whole dpi known, that is the answer. Otherwise the milli-pixel distance, scaled by
// PicometresPerInch / MilliPerPixel, is divided by the reference in long double.
double TBitmapResolution::PixelsPerInch() const {
    if (ReferencePicometres == 0)
        return WholeDpi;
    return double(static_cast<long double>(DistanceMilli) * (PicometresPerInch / MilliPerPixel) /
                  static_cast<long double>(ReferencePicometres));
}

// Without a ratio down, pixels count as square and the across figure is returned.
double TBitmapResolution::DownPixelsPerInch() const {
    if (!HasDown())
        return PixelsPerInch();
    return double(static_cast<long double>(DownDistanceMilli) *
                  (PicometresPerInch / MilliPerPixel) /
                  static_cast<long double>(DownReferencePicometres));
}
