// SPDX-License-Identifier: MIT
#include "core/printing.h"

#include <cstdlib>
#include <new>
#include <string>

void RunPrintJob(TPrintJob &AJob, const TPrintRect &ARect, std::int32_t APrinterDpi) {
    AJob.BeginJob(APrinterDpi);
    try {
        // Only a failure in drawing aborts the job. A throw from BeginJob or EndJob goes to the
        // caller without AbortJob.
        AJob.DrawPictureStretched(ARect);
    } catch (...) {
        AJob.AbortJob();
        throw;
    }
    AJob.EndJob();
}

void PrintBitmap(TPrintFacility &AFacility, std::int32_t APictureWidth, std::int32_t APictureHeight,
                 std::int32_t APrinterDpi, const TBitmapResolution &AResolution) {
    // The resolution is checked before the dialog opens.
    CheckPrinterDpi(APrinterDpi);
    if (!AFacility.ShowSetupDialog())
        return;
    const TPrintPage Page = AFacility.Page(APrinterDpi);
    const TPrintOptions Options = AFacility.Options();
    const TPrintRect Rect =
        ApplyPrintOptions(CalcPrintRect(APictureWidth, APictureHeight, APrinterDpi, AResolution),
                          Options, Page.Orientation);
    // The emptiness test comes after the correction and mirror are applied, on the rectangle that
    // will actually print.
    if (APictureWidth <= 0 || APictureHeight <= 0 || Rect.Right == Rect.Left ||
        Rect.Bottom == Rect.Top)
        throw EPrinter(NothingToPrintMessage);
    // A turned picture's corners reach beyond its rectangle: the page must hold them.
    const TPrintRect Reach =
        TurnedBounds(Rect, APictureWidth, APictureHeight, AResolution.TurnDegrees);
    const TPlacement Placement = PlacePicture(Reach, APrinterDpi, Page);
    if (!Placement.Refusal.empty())
        throw EPrinter(Placement.Refusal);
    // ConfirmCutOff is asked only when some pixel of the turned reach leaves the page.
    if (!CutOff(Reach, Page.Width, Page.Height).Fits() &&
        !AFacility.ConfirmCutOff(FitVerdict(Reach, std::abs(APrinterDpi), Page.Width, Page.Height,
                                            Page.Name, Page.Orientation)))
        return;
    try {
        // Only std::bad_alloc is turned into an EPrinter; any other failure propagates unchanged.
        AFacility.RunJob(Rect, APrinterDpi, Options.Negative);
    } catch (const std::bad_alloc &) {
        // The job has ended and left nothing behind; what the user can change is the resolution.
        throw EPrinter("Not enough memory to print this picture at " +
                       std::to_string(std::abs(APrinterDpi)) + " dpi");
    }
}
