// SPDX-License-Identifier: MIT
#include "platform/printing/printer.h"

#include "core/file_writer.h"
#include "core/printing.h"
#include "platform/printing/cups_queue.h"
#include "platform/printing/page_file_check.h"
#include "platform/printing/printable_layout.h"
#include "platform/printing/temporary_file.h"

#include <QFile>
#include <QPrintEngine>

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The CUPS options chosen in Qt's print dialog and in its printer Properties (pages per sheet,
// page set, job hold, banners, the PPD's own options): Qt keeps them in this print engine
// property, PPK_CupsOptions of its private CUPS support (qcups_p.h), and no public API reads
// them. Pages go to CUPS through libcups, not through Qt's engine, so they are read here and
// sent with the job; a test of the queue's job fails if Qt moves them.
const auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

[[noreturn]] void ThrowUnableToWrite(const QString &AFile, const std::string &AReason) {
    std::string Message = "Unable to write to " + AFile.toStdString();
    // The reason follows a colon only when there is one.
    if (!AReason.empty())
        Message += ": " + AReason;
    throw EPrinter(Message);
}

} // namespace

// The PDF file's name for a file destination, the queue's name otherwise.
QString TPrinter::Destination() const {
    return FDevice.outputFormat() == QPrinter::PdfFormat ? FDevice.outputFileName()
                                                         : FDevice.printerName();
}

void TPrinter::CopySettingsOf(const TPrinter &AOther) {
    const QPrinter &Other = AOther.FDevice;
    if (Other.outputFormat() == QPrinter::PdfFormat) {
        FDevice.setOutputFormat(QPrinter::PdfFormat);
        FDevice.setOutputFileName(Other.outputFileName());
    } else {
        FDevice.setPrinterName(Other.printerName());
        // A queue name that QPrinter does not take leaves another name or format behind; that is
        // told apart as a stopped print server or a printer that has gone.
        if (FDevice.printerName() != Other.printerName() ||
            FDevice.outputFormat() != QPrinter::NativeFormat) {
            if (!PrintServerRunning())
                throw EPrinter(ServerNotRunning);
            throw EPrinter("The printer " + Other.printerName().toStdString() +
                           " no longer exists");
        }
        // The dialog's CUPS options live only in the engine property, so they are copied through
        // it for a queue; a PDF file has none.
        FDevice.printEngine()->setProperty(CupsOptionsProperty,
                                           Other.printEngine()->property(CupsOptionsProperty));
    }
    FDevice.setPageLayout(Other.pageLayout());
    FDevice.setCopyCount(Other.copyCount());
    FDevice.setCollateCopies(Other.collateCopies());
    FDevice.setDuplex(Other.duplex());
    FDevice.setColorMode(Other.colorMode());
    FDocumentName = AOther.FDocumentName;
}

void TPrinter::BeginDoc(std::int32_t ADpi) {
    if (Printing())
        throw EPrinter("Printing in progress");
    // Placed from the paper's corner: Qt's own corner is not the paper's in landscape.
    const QPageLayout Printable = PrintableLayout(FDevice);
    FDevice.setFullPage(true);
    FDevice.setDocName(FDocumentName);
    // std::abs of the smallest int32 would overflow, so it maps to the largest; otherwise the sign
    // is dropped, e.g. -300 gives 300.
    const std::int32_t Magnitude = ADpi == std::numeric_limits<std::int32_t>::min()
                                       ? std::numeric_limits<std::int32_t>::max()
                                       : std::abs(ADpi);
    FDevice.setResolution(Magnitude);

    if (FDevice.outputFormat() == QPrinter::PdfFormat) {
        FTarget = FDevice.outputFileName();
        if (FTarget.isEmpty())
            throw EPrinter("Printer selected is not valid");
        // Everything that can be known before the page is drawn: whether the target may be
        // written, and replaced or rewritten in place.
        const std::optional<std::string> Target =
            FollowLinks(QFile::encodeName(FTarget).toStdString());
        // No resolved path is reported as a link loop.
        if (!Target)
            ThrowUnableToWrite(FTarget, std::strerror(ELOOP));
        // The page is drawn into a temporary file made for the resolved target, whose lock is held
        // until the document ends; the target itself is touched only in DeliverPdf.
        TTemporaryFile Temporary = CreateTemporaryFor(*Target);
        if (Temporary.Failure)
            ThrowUnableToWrite(FTarget, Temporary.Failure->Reason);
        FTemporary = QFile::decodeName(Temporary.Name.c_str());
        FTemporaryLock = std::move(Temporary.Lock);
    } else {
        FTarget.clear();
        // No ".pdf" ending, so the printer keeps its queue.
        const QString Folder = TemporaryFolder();
        FTemporary = CreateJobFile(Folder, FTemporaryLock);
        if (FTemporary.isEmpty())
            throw EPrinter("Unable to create a temporary file in " + Folder.toStdString(),
                           std::strerror(errno));
    }
    FDevice.setOutputFileName(FTemporary);
    // A failed start undoes all of BeginDoc: the device's file name and page mode are restored,
    // and the page file and its lock are dropped.
    if (!FCanvas.begin(&FDevice)) {
        FDevice.setOutputFileName(FTarget);
        FDevice.setFullPage(false);
        QFile::remove(FTemporary);
        FTemporaryLock = TFileDescriptor(-1);
        throw EPrinter("Printer selected is not valid");
    }
    // Drawing at 0, 0 lands at the printable area's corner and is clipped to its size, e.g. a 12
    // pt left margin at 300 dpi moves it 50 pixels right.
    const QRect Area = Printable.paintRectPixels(Magnitude);
    FCanvas.translate(Area.topLeft());
    FCanvas.setClipRect(QRect(QPoint(0, 0), Area.size()));
}

bool TPrinter::FinishPage() {
    const bool Ended = FCanvas.end();
    // Gives the device back its target (empty for a queue) and page mode, whether or not the page
    // ended.
    FDevice.setOutputFileName(FTarget);
    FDevice.setFullPage(false);
    return Ended;
}

void TPrinter::AbortDoc() {
    // Moved into a local, so the lock is released only after the page file is removed.
    const TFileDescriptor Lock = std::move(FTemporaryLock);
    FinishPage();
    QFile::remove(FTemporary);
}

std::string TPrinter::EndDoc(const std::function<bool()> &ACancelled) {
    // Held until the page file has gone, whichever way.
    const TFileDescriptor Lock = std::move(FTemporaryLock);
    const bool Ended = FinishPage();
    // A cancel, or a queue page that did not end, drops the page file; only the page not ending is
    // an error. A PDF page that did not end goes on to DeliverPdf, whose check reports it.
    if ((ACancelled && ACancelled()) || (!Ended && FTarget.isEmpty())) {
        QFile::remove(FTemporary);
        if (!Ended)
            throw EPrinter("Printer selected is not valid");
        return std::string();
    }
    if (!FTarget.isEmpty()) {
        DeliverPdf();
        return std::string();
    }
    std::string Reason;
    // A queue page is checked whole before it is sent, so a broken file is never queued.
    if (!PageIsWhole(FTemporary, Reason)) {
        QFile::remove(FTemporary);
        ThrowUnableToWrite(FTemporary, Reason);
    }
    return SubmitToQueue(ACancelled);
}

void TPrinter::DeliverPdf() {
    const QByteArray Temporary = QFile::encodeName(FTemporary);
    std::string Reason;
    const bool Complete = PageIsWhole(FTemporary, Reason);
    // The target is resolved again, as its links may have changed since BeginDoc; a broken page
    // skips that and reports its own reason.
    const std::optional<std::string> Target =
        Complete ? FollowLinks(QFile::encodeName(FTarget).toStdString()) : std::nullopt;
    if (!Target) {
        ::unlink(Temporary.constData());
        ThrowUnableToWrite(FTarget, Complete ? std::strerror(ELOOP) : Reason);
    }
    if (const TWriteResult Failure = ReplaceWithTemporary(*Target, Temporary.toStdString()))
        ThrowUnableToWrite(FTarget, Failure->StateUnknown
                                        ? Failure->Reason + "; " + StateUnknownReason
                                        : Failure->Reason);
}

std::string TPrinter::SubmitToQueue(const std::function<bool()> &ACancelled) {
    std::vector<std::pair<QByteArray, QByteArray>> Options;
    const QPageLayout Layout = FDevice.pageLayout();
    // Only options the device holds are sent: copies only above one, Collate only with them.
    Options.emplace_back("media", Layout.pageSize().key().toLocal8Bit());
    if (FDevice.copyCount() > 1) {
        Options.emplace_back("copies", QByteArray::number(FDevice.copyCount()));
        if (FDevice.collateCopies())
            Options.emplace_back("Collate", "True");
    }
    switch (FDevice.duplex()) {
    case QPrinter::DuplexNone:
        Options.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        // Automatic duplex binds on the long edge for portrait, the short edge for landscape.
        Options.emplace_back("sides", Layout.orientation() == QPageLayout::Portrait
                                          ? "two-sided-long-edge"
                                          : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        Options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        Options.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    if (Layout.orientation() == QPageLayout::Landscape)
        Options.emplace_back("landscape", "");
    const QStringList Extra = FDevice.printEngine()->property(CupsOptionsProperty).toStringList();
    // The property holds name, value pairs in turn; an unpaired last entry is dropped.
    for (qsizetype I = 0; I + 1 < Extra.size(); I += 2)
        Options.emplace_back(Extra[I].toLocal8Bit(), Extra[I + 1].toLocal8Bit());
    // These point into Options' byte arrays, which must stay unchanged and alive until the job is
    // sent.
    std::vector<cups_option_t> CupsOptions;
    for (auto &[Name, Value] : Options)
        CupsOptions.push_back({Name.data(), Value.data()});

    // The queue's name without its instance.
    const QString QueueName = FDevice.printerName().section('/', 0, 0);
    const QByteArray Queue = QueueName.toLocal8Bit();
    const std::string Name = QueueName.toStdString();
    const QByteArray Title = FDocumentName.toUtf8();
    const TUpload Upload = SendJob(Queue.constData(), QFile::encodeName(FTemporary).constData(),
                                   Title.constData(), CupsOptions, ACancelled);
    // The page file goes whatever became of the upload.
    QFile::remove(FTemporary);
    // A stopped upload cancels any job it made and reports nothing.
    if (Upload.Stopped) {
        if (Upload.Job > 0)
            CancelJob(Queue.constData(), Name, Upload.Job);
        return std::string();
    }
    // Sent whole or not, the server may already have ended the job unprinted: cancelled or
    // stopped there, or aborted.
    const auto ThrowIfEnded = [&Upload] {
        if (Upload.Job > 0)
            if (const std::string Ended = WhyNotPrinted(Upload.Job); !Ended.empty())
                throw EPrinter("The printer did not print the job: " + Ended);
    };
    if (!Upload.Failure.empty()) {
        // The server's own reason for ending the job is told first; otherwise any partial job is
        // cancelled, then a stopped server, a gone queue or the upload's failure is reported, in
        // that order.
        ThrowIfEnded();
        // A job not sent whole must never print.
        if (Upload.Job > 0)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, Queue.constData(), Upload.Job, 0);
        if (!PrintServerRunning())
            throw EPrinter(ServerNotRunning);
        if (QueueIsGone(Queue.constData()))
            throw EPrinter("The printer " + Name + " no longer exists");
        throw EPrinter("The printer did not accept the job: " + Upload.Failure);
    }
    // A cancel that comes after a whole upload still cancels the job.
    if (ACancelled && ACancelled()) {
        CancelJob(Queue.constData(), Name, Upload.Job);
        return std::string();
    }
    ThrowIfEnded();
    const std::string Hold = QueueHold(Queue.constData());
    // An empty result means the job was sent and not held; otherwise the returned text names the
    // queue and why it holds the job.
    if (Hold.empty())
        return std::string();
    return "Sent to " + Name + ", but " + Name + " " + Hold;
}
