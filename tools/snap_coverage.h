// SPDX-License-Identifier: MIT
#pragma once

// Measures whether the uncertainty a snapped mark states covers its real error: pad pairs of a
// known distance drawn at random sub-pixel positions, sizes and resolutions, each pad clicked
// at a random point on it, and the distance between the two snapped centres compared with the
// true one against the stated uncertainty of that distance.

#include "tools/pad_capture.h"

#include <cstdint>
#include <functional>
#include <string>

namespace padcapture {

struct TCoverage {
    int Pairs = 0;          // drawn
    int Refused = 0;        // pairs where either click found no pad
    int Outside = 0;        // calibrations whose error exceeds two stated standard deviations
    double ObservedStd = 0; // root mean square of the distance errors, pixels
    double StatedStd = 0;   // root mean square of the stated standard uncertainties, pixels
    double WorstError = 0;  // pixels
    double OutsideFraction() const {
        return Pairs - Refused ? double(Outside) / (Pairs - Refused) : 0;
    }
    double StatedToObserved() const { return ObservedStd > 0 ? StatedStd / ObservedStd : 0; }
};

// What a capture goes through before it is read (a lossy encoder, say); none leaves it as is.
using TCaptureFilter = std::function<TCapture(const TCapture &)>;

// APairs pairs drawn with AEdges from ASeed: round, square and octagonal pads, half of them
// drilled, 6 to 40 pixels across, on resolutions
// from 90 to 300 pixels per inch.
TCoverage MeasureCoverage(TEdgeKind AEdges, int APairs, std::uint32_t ASeed,
                          const TCaptureFilter &AFilter = {});

// One row of the table: renderer, pairs, refused, outside k = 2, observed, stated, ratio.
std::string CoverageRow(const std::string &AName, const TCoverage &ACoverage);
std::string CoverageHeader();

} // namespace padcapture
