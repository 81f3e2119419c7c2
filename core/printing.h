// SPDX-License-Identifier: MIT
#pragma once

#include "core/print_geometry.h"
#include "core/print_options.h"

#include <cstdint>

// What a print needs from the platform.
class TPrintFacility {
public:
    virtual ~TPrintFacility() = default;
    // Returns true when the user confirmed the dialog, false on Cancel.
    virtual bool ShowSetupDialog() = 0;
    // The chosen paper at |APrinterDpi|.
    virtual TPrintPage Page(std::int32_t APrinterDpi) = 0;
    // The options of the destination chosen in the dialog.
    virtual TPrintOptions Options() = 0;
    // Runs the job, RunPrintJob over a TPrintJob, and returns when it has ended; a negative
    // draws the picture with its colours inverted.
    virtual void RunJob(const TPrintRect &ARect, std::int32_t APrinterDpi, bool ANegative) = 0;
    // Asked before a picture is printed that the paper will cut (AVerdict says how much):
    // false prints nothing. The facility asks only where the user was told it fits.
    virtual bool ConfirmCutOff(const std::string &AVerdict) {
        static_cast<void>(AVerdict);
        return true;
    }
};

// The steps of one job. BeginJob throws EPrinter("Printing in progress") while a job is running.
class TPrintJob {
public:
    virtual ~TPrintJob() = default;
    // Device pixels of the page are 1/|APrinterDpi| inch, counted from the printable area's corner.
    virtual void BeginJob(std::int32_t APrinterDpi) = 0;
    // Stretches the whole picture into ARect; a reversed side mirrors it.
    virtual void DrawPictureStretched(const TPrintRect &ARect) = 0;
    // Sends the page on; throws when it does not arrive.
    virtual void EndJob() = 0;
    // Ends the job without sending anything on.
    virtual void AbortJob() = 0;
};

// Begin, draw, end; a failure after the begin aborts the job and goes on to the caller.
void RunPrintJob(TPrintJob &AJob, const TPrintRect &ARect, std::int32_t APrinterDpi);

// One page with the picture at true scale, with the options of the destination chosen (the
// correction and the mirror applied to the print rectangle). Cancel prints nothing, and so does
// a picture that the paper cuts where the facility's ConfirmCutOff says no. Before any job begins:
// a resolution finer than MaxPrinterDpi, a print that would put nothing on the page
// (NothingToPrintMessage) and a picture wholly off the page throw EPrinter. A job that runs out
// of memory throws EPrinter("Not enough memory to print this picture at <dpi> dpi"). A turned
// picture (AResolution.TurnDegrees) is placed and checked against the paper by TurnedBounds: all
// it reaches.
void PrintBitmap(TPrintFacility &AFacility, std::int32_t APictureWidth, std::int32_t APictureHeight,
                 std::int32_t APrinterDpi, const TBitmapResolution &AResolution);
