// SPDX-License-Identifier: MIT
#pragma once

#include "core/printing.h"
#include "platform/printing/print_bitmap.h"

#include <QImage>

#include <string>

// The message of a print of APicture at 600 printer dpi and 300 bitmap dpi, confirmed in the
// dialog, or "no error".
inline std::string PrintError(TPrinterSetupDialog &ADialog, const QImage &APicture) {
    ADialog.setNextAnswer(QDialog::Accepted);
    try {
        PrintBitmap(ADialog, APicture, 600, 300);
    } catch (const EPrinter &Error) {
        return Error.what();
    }
    return "no error";
}
