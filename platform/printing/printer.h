// SPDX-License-Identifier: MIT
#pragma once

#include "core/file_writer.h"
#include "core/printing.h"

#include <QPainter>
#include <QPrinter>

#include <cstdint>
#include <functional>
#include <string>

// The one printer of the run: the output and settings chosen in the setup dialog stay current
// for every later job, each of which prints on a copy of them. The page goes first to a
// temporary file; only a complete page reaches its destination: a PDF file takes the target's
// place by the file writer's rules (core/file_writer.h), a queue gets it from libcups, which says
// whether CUPS took it. Throws EPrinter from core/printing.h.
class TPrinter {
public:
    QPrinter &Device() { return FDevice; }
    // Takes the destination and settings of AOther, as a job's own copy; throws "The printer
    // <queue> no longer exists" when its queue has gone, "The print server is not running" when
    // the server cannot be reached to tell.
    void CopySettingsOf(const TPrinter &AOther);
    bool Printing() const { return FCanvas.isActive(); }
    // The PDF file or the queue the page goes to.
    QString Destination() const;
    // The PDF's title and the CUPS job's name, from the next BeginDoc on; empty at first.
    void SetDocumentName(const QString &AName) { FDocumentName = AName; }

    // Opens a one-page document whose device pixels are 1/|ADpi| inch, counted from the corner
    // of PrintableLayout's printable area and clipped to it. A PDF target that cannot be written
    // is refused here.
    void BeginDoc(std::int32_t ADpi);
    // The page's drawing surface, valid between BeginDoc and EndDoc.
    QPainter &Canvas() { return FCanvas; }
    // Finishes the page and delivers it, unless ACancelled answers true once it is finished, or
    // between the pieces in which a queue is sent the page, or once the queue has it; a job that
    // a queue has already taken is then cancelled there. A page not written or sent whole goes
    // nowhere. Throws "Unable to write to <file>[: <reason>]",
    // "The printer did not accept the job: <reason>", "The printer <queue> no longer exists",
    // "The print server is not running", "The printer did not print the job: <reason>" (a job
    // the server took and at once aborted, or that was cancelled or stopped there) or
    // "The job sent to <queue> could not be cancelled: <reason>"; nothing is left behind then.
    // Returns a warning when the queue took the job but will not print it soon, or else "".
    std::string EndDoc(const std::function<bool()> &ACancelled = {});
    // Ends the document and delivers nothing.
    void AbortDoc();

private:
    // Ends the painting and gives the output file name back.
    bool FinishPage();
    void DeliverPdf();
    std::string SubmitToQueue(const std::function<bool()> &ACancelled);

    QPrinter FDevice{QPrinter::HighResolution};
    QPainter FCanvas;
    QString FTarget;                    // the PDF file chosen, or empty for a queue
    QString FTemporary;                 // the file the page is written to
    TFileDescriptor FTemporaryLock{-1}; // held while FTemporary is in use
    QString FDocumentName;
};
