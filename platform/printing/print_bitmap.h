// SPDX-License-Identifier: MIT
#pragma once

#include "core/print_options.h"
#include "platform/printing/printer_setup_dialog.h"

#include <QImage>
#include <QString>

#include <cstdint>

// The Print button's action: the setup dialog, then one page with APicture at
// APrinterDpi / AResolution, 500 device pixels from the printable area's corner, drawn with
// nearest-neighbour sampling and lossless image data, with the options of the destination
// chosen. Cancel prints nothing. The job runs on a copy of the printer's settings and of the
// picture, on TJobRunner's worker thread; the Cancel of its progress dialog leaves nothing
// behind. A queue that takes the page but will not print it soon is named in a warning.
// With the destination's artwork option and the dialog's copper colours the page holds the
// capture's artwork instead (platform/printing/artwork_print.h); without copper it prints in
// colour. Throws EPrinter, EZeroDivide or EInvalidOp; the job is always ended once begun.
void PrintBitmap(TPrinterSetupDialog &ADialog, const QImage &APicture, std::int32_t APrinterDpi,
                 const TBitmapResolution &AResolution);

// The test page of the printer AQueue (platform/printing/test_page.h), printed at once through the
// same job as a print: on the queue's default paper, portrait, in device pixels of 1/|APrinterDpi|
// inch, with the correction of AOptions. Throws EPrinter.
void PrintTestPage(QWidget *AWindow, const QString &AQueue, const TPrintOptions &AOptions,
                   std::int32_t APrinterDpi);
