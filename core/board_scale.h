// SPDX-License-Identifier: MIT
#pragma once

#include "core/calibration.h"
#include "core/measurement.h"

#include <optional>

// How a distance on the capture reads on the board with the calibration in force: each axis at
// the resolution the print gives it, the capture turned back as the print turns it. Nothing
// without a resolution in force.
std::optional<TBoardScale> BoardScaleOf(const TCalibration &ACalibration);
