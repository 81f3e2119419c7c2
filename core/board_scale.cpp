// SPDX-License-Identifier: MIT
#include "core/board_scale.h"

// The down estimate is passed only when the resolution in force carries a ratio down. A
// measurement down made since the last recompute is therefore left out.
std::optional<TBoardScale> BoardScaleOf(const TCalibration &ACalibration) {
    const std::optional<TBitmapResolution> InForce = ACalibration.ResolutionInForce();
    const std::optional<TResolutionEstimate> Across = ACalibration.Estimate();
    if (!InForce || !Across)
        return std::nullopt;
    return TBoardScale(*Across, InForce->HasDown() ? ACalibration.DownEstimate() : std::nullopt,
                       InForce->TurnDegrees);
}
