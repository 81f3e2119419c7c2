// SPDX-License-Identifier: MIT
#include "core/calibration_view.h"

#include "core/measurement.h"

#include <algorithm>
#include <cmath>

// One summary serves both the across row and the down column. The left-out count appears only when
// some pads were left out.
std::string RowFitText(const TRowFit &AFit) {
    std::string Text = std::to_string(AFit.Fitted) + " pads fitted, largest residual " +
                       FixedDecimalsText(AFit.LargestResidual, 2) + " px";
    if (AFit.LeftOut > 0)
        Text += ", " + std::to_string(AFit.LeftOut) + " left out";
    return Text;
}

// Reference first, then the marks to the thousandth, then the diagonal note. Resolution figures
// follow only while a resolution is in force.
std::string ExactStatusText(const TCalibration &ACalibration) {
    const TLength Reference = ACalibration.Reference();
    // Metric references are repeated in mils, and all others in millimetres.
    const bool Metric = Reference.Unit == luMillimetre || Reference.Unit == luCentimetre ||
                        Reference.Unit == luMicrometre;
    // A capture opened without a stored reference has none until one is chosen.
    std::string Text = Reference.Picometres <= 0
                           ? std::string("No reference chosen")
                           : "Reference " + LengthText(Reference) + " (" +
                                 LengthInUnitText(Reference, Metric ? luMil : luMillimetre) + ")";
    if (ACalibration.FX1 != 0)
        Text += " , X1 = " + MilliText(ACalibration.ExactX1());
    if (ACalibration.FX2 != 0)
        Text += " , X2 = " + MilliText(ACalibration.ExactX2());
    const std::optional<TRowFit> &Fit = ACalibration.FAcrossFit;
    if (Fit && Fit->Diagonal)
        Text += " , diagonal at " + FixedDecimalsText(Fit->Degrees(), 2) +
                "\xc2\xb0, measured along its length";
    const std::optional<TBitmapResolution> Resolution = ACalibration.ResolutionInForce();
    if (!Resolution) {
        // With a diagonal, a measurement down and a second mark, the missing resolution is put
        // down to the down ratio leaving no part across. RowDistanceMilli then gives 0, which
        // ResolutionInForce rejects.
        if (Fit && Fit->Diagonal && ACalibration.FDown && ACalibration.FX2 != 0)
            Text += " ; the resolution down leaves the diagonal no part across: mark down again, "
                    "or choose the reference again";
        return Text;
    }
    Text += " , resolution " + PixelsPerInchText(Resolution->PixelsPerInch());
    std::string Hint;
    // The ± figure, the fit summary and the hint come only with an estimate. The hint is held back
    // to be appended last.
    if (const std::optional<TResolutionEstimate> Estimate = ACalibration.Estimate()) {
        Text += " \xc2\xb1 " + UncertaintyPercentText(Estimate->Relative);
        if (Fit && Fit->Pitches > 0)
            Text += " , " + RowFitText(*Fit);
        Hint = ResolutionHint(*Estimate);
    }
    // This needs both a down estimate and a resolution recomputed with a ratio down. A down
    // estimate implies FDown is set, which the following lines read.
    if (const auto Down = ACalibration.DownEstimate(); Down && Resolution->HasDown()) {
        Text += " ; down " + PixelsPerInchText(Resolution->DownPixelsPerInch()) + " \xc2\xb1 " +
                UncertaintyPercentText(Down->Relative);
        if (ACalibration.FDown->Row.Pitches > 0)
            Text += " , " + RowFitText(ACalibration.FDown->Row);
        // For example, 599.4 down over 600 across shows 0.9990.
        Text += " ; down / across " +
                FixedDecimalsText(Resolution->DownPixelsPerInch() / Resolution->PixelsPerInch(), 4);
    }
    // The same threshold that decides whether Recompute stores a turn decides whether the skew is
    // shown.
    if (const auto Skew = ACalibration.Skew(); Skew && std::abs(*Skew) >= SkewThresholdDegrees)
        Text += " ; skew " + FixedDecimalsText(*Skew, 2) + "\xc2\xb0, turned back in print";
    // The advice goes on a line of its own, so that the figures above it are never cut.
    if (!Hint.empty())
        Text += "\r" + Hint;
    return Text;
}

TCalibrationView CalibrationView(const TCalibration &ACalibration, bool AUnsaved) {
    TCalibrationView View;
    View.StatusLine = ACalibration.StatusText;
    View.Strip = ExactStatusText(ACalibration);
    View.PrintEnabled = ACalibration.ResolutionInForce().has_value();
    // Marks count against a reference; a first mark in column 0 is a real column once a
    // resolution stands on it.
    const bool Reference = ACalibration.FButtonMils > 0;
    // FX1 of 0 normally means unmarked, but once printing is enabled it is a real column 0.
    View.FirstMarkerShown = Reference && (ACalibration.FX1 != 0 || View.PrintEnabled);
    View.SecondMarkerShown = Reference && ACalibration.FX2 != 0;
    // The note goes before the '\r' hint line. Without a hint, find gives npos and min picks the
    // end of the text.
    if (View.PrintEnabled && AUnsaved)
        View.Strip.insert(std::min(View.Strip.find('\r'), View.Strip.size()),
                          std::string(" , ") + NotSavedNote);
    return View;
}
