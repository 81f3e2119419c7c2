// SPDX-License-Identifier: MIT
#pragma once

#include "core/calibration.h"

#include <string>

// "21 pads fitted, largest residual 0.08 px", and ", 1 left out" where pads were.
std::string RowFitText(const TRowFit &AFit);

// "Reference 2 mm (78.740 mil) , X1 = 100.250 , X2 = 388.750 , resolution 3663.95 px/in": the
// reference, the marks that are set, to the thousandth of a pixel, and the resolution in force;
// on a second line the advice on how exact it is, where there is any.
std::string ExactStatusText(const TCalibration &ACalibration);

// What the window shows of the calibration, all from one place: the status line, the strip of
// exact figures, which marker lines show (the marks set, while a reference is in force), and
// whether Print is on (exactly while there is a resolution in force).
struct TCalibrationView {
    std::string StatusLine;
    std::string Strip;
    bool FirstMarkerShown = false;
    bool SecondMarkerShown = false;
    bool PrintEnabled = false;

    bool operator==(const TCalibrationView &) const = default;
};
// AUnsaved: the calibration could not be written beside its capture, so it lasts for this run.
TCalibrationView CalibrationView(const TCalibration &ACalibration, bool AUnsaved);
inline constexpr const char *NotSavedNote = "not saved: in force until the window closes";
