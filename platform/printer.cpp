// SPDX-License-Identifier: MIT
#include "platform/printer.h"

#include "core/file_writer.h"
#include "core/printing.h"

#include <QDir>
#include <QPrintEngine>
#include <QRandomGenerator>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The options a queue gets with the page, as Qt's own CUPS engine gives them.
const auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

[[noreturn]] void ThrowUnableToWrite(const QString &AFile, const std::string &AReason) {
    std::string Message = "Unable to write to " + AFile.toStdString();
    if (!AReason.empty())
        Message += ": " + AReason;
    throw EPrinter(Message);
}

// A new empty file in AFolder whose name begins with APrefix; an empty name and errno on failure.
QString CreateTemporaryFile(const QString &AFolder, const QString &APrefix) {
    // O_EXCL makes open succeed only for a name that did not exist, so the file is new. A taken
    // name is retried with another random base-36 number, up to 100 times. Any other error returns
    // at once, with errno as open left it. After 100 taken names, errno is set to EEXIST. The file
    // is closed empty and left on disk.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QString Name = QDir(AFolder).filePath(
            APrefix + QString::number(QRandomGenerator::global()->generate(), 36));
        const int File = ::open(QFile::encodeName(Name).constData(),
                                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (File >= 0) {
            ::close(File);
            return Name;
        }
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

// A PDF ends with its trailer: "startxref", the offset of its cross-reference table, "%%EOF".
bool PdfIsComplete(int AFile, off_t ASize) {
    // A file under 64 bytes cannot hold the trailer, so it counts as incomplete.
    constexpr off_t TailSize = 64;
    if (ASize < TailSize)
        return false;
    // One byte more than is read, all zero, so strstr always stops inside the buffer.
    char Tail[TailSize + 1] = {};
    if (::pread(AFile, Tail, TailSize, ASize - TailSize) != TailSize)
        return false;
    const char *Start = std::strstr(Tail, "startxref");
    if (!Start || !std::strstr(Start, "%%EOF"))
        return false;
    // The offset must fall before the tail and point at the four bytes xref. In a 10,000-byte file
    // the tail starts at 9,936, so an offset of 9,500 passes only if the bytes there read xref.
    const long long Offset = std::atoll(Start + std::strlen("startxref"));
    char Table[4] = {};
    return Offset > 0 && Offset < ASize - TailSize &&
           ::pread(AFile, Table, sizeof Table, Offset) == sizeof Table &&
           std::memcmp(Table, "xref", 4) == 0;
}

// The writer of the PDF keeps its write errors to itself; writing on at the end of the file
// meets the same error again.
std::string WriteErrorAtEnd(int AFile, off_t ASize) {
    // 64 KiB of zeros are written past the end and flushed with fsync, so the pending error shows
    // in errno. When both calls succeed, no reason is found and the text is empty.
    const std::vector<char> Block(64 * 1024);
    if (::pwrite(AFile, Block.data(), Block.size(), ASize) < 0 || ::fsync(AFile) != 0)
        return std::strerror(errno);
    return std::string();
}

// Whether the PDF in AFile was written whole; if not, ideally why not in AReason.
bool PageIsWhole(const QString &AFile, std::string &AReason) {
    // Opened for writing as well, since WriteErrorAtEnd writes to it. AReason may stay empty for
    // an incomplete file that shows no error.
    const int File = ::open(QFile::encodeName(AFile).constData(), O_RDWR | O_CLOEXEC);
    if (File < 0) {
        AReason = std::strerror(errno);
        return false;
    }
    struct stat Status;
    bool Whole = false;
    if (::fstat(File, &Status) != 0)
        AReason = std::strerror(errno);
    else if (!PdfIsComplete(File, Status.st_size))
        AReason = WriteErrorAtEnd(File, Status.st_size);
    else
        Whole = true;
    ::close(File);
    return Whole;
}

// An IPP request to the print server: its answer, or null when none came.
using TIppAnswer = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

TIppAnswer Ask(ipp_op_t AOperation, const char *AUriName, const std::string &AUri,
               const std::vector<const char *> &AAttributes) {
    // The request names the resource under AUriName and the user by cupsUser, and asks only for
    // AAttributes. The returned pointer owns the answer and frees it with ippDelete.
    ipp_t *Request = ippNewRequest(AOperation);
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_URI, AUriName, nullptr, AUri.c_str());
    ippAddString(Request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(Request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(AAttributes.size()), nullptr, AAttributes.data());
    return TIppAnswer(cupsDoRequest(CUPS_HTTP_DEFAULT, Request, "/"), &ippDelete);
}

// The URI of a queue's or a job's resource on the print server.
std::string IppUri(const std::string &AResource) {
    char Uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, Uri, sizeof Uri, "ipp", nullptr, "localhost", ippPort(),
                    AResource.c_str());
    return Uri;
}

std::string TextOf(ipp_t *AAnswer, const char *AName, int AIndex = 0) {
    ipp_attribute_t *Attribute = ippFindAttribute(AAnswer, AName, IPP_TAG_ZERO);
    const char *Text = Attribute ? ippGetString(Attribute, AIndex, nullptr) : nullptr;
    return Text ? Text : "";
}

// Whether the print server says that it has no queue AQueue.
bool QueueIsGone(const char *AQueue) {
    const TIppAnswer Answer = Ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri",
                                  IppUri(std::string("/printers/") + AQueue), {"printer-name"});
    // Only a not-found status counts. No answer, or any other error, leaves open that the queue
    // still exists.
    return Answer && ippGetStatusCode(Answer.get()) == IPP_STATUS_ERROR_NOT_FOUND;
}

// What keeps a queue that took a job from printing it soon, as the end of "Sent to X, but X ...":
// the queue paused, or its printer stopping; "" when it prints or cannot be asked.
std::string QueueHold(const char *AQueue) {
    const TIppAnswer Answer = Ask(
        IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", IppUri(std::string("/printers/") + AQueue),
        {"printer-state", "printer-state-reasons", "printer-state-message"});
    // No answer, or any status above the successful range, gives no hold to report.
    if (!Answer || ippGetStatusCode(Answer.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::string();
    const std::string Message = TextOf(Answer.get(), "printer-state-message");
    // A queue paused by hand says just that; a stopped backend says why.
    const std::string Said = Message.empty() || QString::fromStdString(Message).compare(
                                                    "Paused", Qt::CaseInsensitive) == 0
                                 ? std::string()
                                 : " (\"" + Message + "\")";
    ipp_attribute_t *State = ippFindAttribute(Answer.get(), "printer-state", IPP_TAG_ENUM);
    if (State && ippGetInteger(State, 0) == IPP_PSTATE_STOPPED)
        return "is paused" + Said + ": the job waits in its queue";
    // Printer states whose names end in "-error" stop the printer, as "stopping" announces.
    ipp_attribute_t *Reasons =
        ippFindAttribute(Answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
    for (int I = 0; Reasons && I < ippGetCount(Reasons); ++I) {
        const std::string Reason = ippGetString(Reasons, I, nullptr);
        // Besides stopping and moving-to-paused, any keyword ending in -error counts, such as
        // media-empty-error. The size test keeps a bare -error from matching.
        if (Reason == "stopping" || Reason == "moving-to-paused" ||
            (Reason.size() > 6 && Reason.compare(Reason.size() - 6, 6, "-error") == 0))
            return "reports \"" + Reason + "\"" + Said +
                   ": the job may wait in its queue until that is cleared";
    }
    return std::string();
}

// libcups's reading of the queue's PPD, as the CUPS filter that turns the page reads it.
bool TurnsLandscapeClockwise(const QString &AQueue) {
    // The PPD interface is the only one that tells the turn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const QByteArray Queue = AQueue.section('/', 0, 0).toLocal8Bit();
    // The queue is named without its instance, the part from '/' on. The PPD's temporary file name
    // is copied so that the same path is unlinked below. Without a PPD there is no clockwise turn.
    const char *File = cupsGetPPD2(CUPS_HTTP_DEFAULT, Queue.constData());
    if (!File)
        return false;
    const std::string Name = File;
    ppd_file_t *Ppd = ppdOpenFile(Name.c_str());
    // A negative landscape value in the PPD means a clockwise turn. A PPD that cannot be opened
    // gives false.
    const bool Clockwise = Ppd && Ppd->landscape < 0;
    ppdClose(Ppd);
#pragma GCC diagnostic pop
    ::unlink(Name.c_str());
    return Clockwise;
}

} // namespace

std::optional<std::int32_t> QueueResolution(const QString &AQueue) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const QByteArray Queue = AQueue.section('/', 0, 0).toLocal8Bit();
    // An empty name, as for a PDF, asks the server nothing.
    if (Queue.isEmpty())
        return std::nullopt;
    const char *File = cupsGetPPD2(CUPS_HTTP_DEFAULT, Queue.constData());
    if (!File)
        return std::nullopt;
    const std::string Name = File;
    std::optional<std::int32_t> Dpi;
    if (ppd_file_t *Ppd = ppdOpenFile(Name.c_str())) {
        if (ppd_attr_t *Attribute = ppdFindAttr(Ppd, "DefaultResolution", nullptr);
            Attribute && Attribute->value) {
            // atoi reads the leading number of the value: 600dpi gives 600, and 300x600dpi stops
            // at the x and gives 300. Zero or less gives no resolution.
            const int Value = std::atoi(Attribute->value);
            if (Value > 0)
                Dpi = Value;
        }
        ppdClose(Ppd);
    }
#pragma GCC diagnostic pop
    ::unlink(Name.c_str());
    return Dpi;
}

QPageLayout PrintableLayout(const QPrinter &ADevice) {
    QPageLayout Layout = ADevice.pageLayout();
    Layout.setUnits(QPageLayout::Point);
    QMarginsF Margins = Layout.margins();
    // Only a landscape page on a real printer is changed. Its minimum margins are taken as the
    // unturned paper's edges and turned onto the landscape page's sides.
    if (ADevice.outputFormat() == QPrinter::NativeFormat &&
        Layout.orientation() == QPageLayout::Landscape) {
        const QMarginsF Own = Layout.minimumMargins();
        // The paper's edges, from the turned page's left edge round to its bottom.
        const QMarginsF Turned = TurnsLandscapeClockwise(ADevice.printerName())
                                     ? QMarginsF(Own.top(), Own.right(), Own.bottom(), Own.left())
                                     : QMarginsF(Own.bottom(), Own.left(), Own.top(), Own.right());
        // Margins still at the printer's minimum become the turned ones outright. Margins the user
        // changed are kept, but never inside the turned minimum on any side.
        Margins = Margins == Own ? Turned
                                 : QMarginsF(std::max(Margins.left(), Turned.left()),
                                             std::max(Margins.top(), Turned.top()),
                                             std::max(Margins.right(), Turned.right()),
                                             std::max(Margins.bottom(), Turned.bottom()));
    }
    return QPageLayout(Layout.pageSize(), Layout.orientation(), Margins, QPageLayout::Point);
}

TPrintPage PrintPageOf(const QPageLayout &ALayout, std::int32_t ADpi) {
    const QPageSize Paper = ALayout.pageSize();
    const QRect Printable = ALayout.paintRectPixels(ADpi);
    // A custom size is named by its name and any standard one by its key, such as A4. The size is
    // the paint rect's, in pixels at ADpi.
    return {(Paper.id() == QPageSize::Custom ? Paper.name() : Paper.key()).toStdString(),
            Printable.width(), Printable.height(),
            ALayout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait};
}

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
        // The name and format are read back; if either differs from what was asked, the queue is
        // reported as gone.
        if (FDevice.printerName() != Other.printerName() ||
            FDevice.outputFormat() != QPrinter::NativeFormat)
            throw EPrinter("The printer " + Other.printerName().toStdString() +
                           " no longer exists");
        // The queue's extra CUPS options travel in the engine property, which SubmitToQueue reads
        // back.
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
    // std::abs of the lowest int32 overflows, so that value is taken as the largest instead.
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
        // When FollowLinks yields no path, the failure reads as ELOOP's text.
        if (!Target)
            ThrowUnableToWrite(FTarget, std::strerror(ELOOP));
        const TTemporaryFile Temporary = CreateTemporaryFor(*Target);
        if (Temporary.Failure)
            ThrowUnableToWrite(FTarget, Temporary.Failure->Reason);
        FTemporary = QFile::decodeName(Temporary.Name.c_str());
    } else {
        FTarget.clear();
        // No ".pdf" ending, so the printer keeps its queue.
        FTemporary = CreateTemporaryFile(QDir::tempPath(), "tavrel-job-");
        if (FTemporary.isEmpty())
            throw EPrinter("Printer selected is not valid");
    }
    // The page is drawn into the temporary file in both cases. The PDF target or the queue gets it
    // only in EndDoc.
    FDevice.setOutputFileName(FTemporary);
    if (!FCanvas.begin(&FDevice)) {
        // On failure the device gets back its file name and normal page mode, and the temporary
        // file is removed, as FinishPage and AbortDoc would do.
        FDevice.setOutputFileName(FTarget);
        FDevice.setFullPage(false);
        QFile::remove(FTemporary);
        throw EPrinter("Printer selected is not valid");
    }
    const QRect Area = Printable.paintRectPixels(Magnitude);
    // Drawing at 0, 0 lands on the printable area's corner in full-page pixels, and nothing
    // outside that area shows.
    FCanvas.translate(Area.topLeft());
    FCanvas.setClipRect(QRect(QPoint(0, 0), Area.size()));
}

bool TPrinter::FinishPage() {
    const bool Ended = FCanvas.end();
    // The device gets back its target name, which is empty for a queue, and normal page mode,
    // whether or not the painter ended well.
    FDevice.setOutputFileName(FTarget);
    FDevice.setFullPage(false);
    return Ended;
}

void TPrinter::AbortDoc() {
    FinishPage();
    QFile::remove(FTemporary);
}

std::string TPrinter::EndDoc(const std::function<bool()> &ACancelled) {
    const bool Ended = FinishPage();
    // A cancel removes the page and returns no warning. A queue page whose painter failed is
    // removed and reported. A PDF whose painter failed goes on to DeliverPdf, where PageIsWhole
    // judges the file.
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
    // Only a whole PDF is sent. An incomplete one is removed and reported with the write error
    // found at its end.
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
    // The paper is named by its key. copies and Collate are sent only for more than one copy.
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
    // The engine property holds name and value in turn; a last name without a value is skipped.
    for (qsizetype I = 0; I + 1 < Extra.size(); I += 2)
        Options.emplace_back(Extra[I].toLocal8Bit(), Extra[I + 1].toLocal8Bit());
    std::vector<cups_option_t> CupsOptions;
    // CupsOptions points into the QByteArrays of Options, which must stay unchanged until
    // cupsPrintFile2 returns.
    for (auto &[Name, Value] : Options)
        CupsOptions.push_back({Name.data(), Value.data()});

    // The queue's name without its instance.
    const QString QueueName = FDevice.printerName().section('/', 0, 0);
    const QByteArray Queue = QueueName.toLocal8Bit();
    const int Job = cupsPrintFile2(
        CUPS_HTTP_DEFAULT, Queue.constData(), QFile::encodeName(FTemporary).constData(),
        FDocumentName.toUtf8().constData(), int(CupsOptions.size()), CupsOptions.data());
    // This thread's last request is the one that just sent the job.
    const std::string Reason = cupsLastErrorString() ? cupsLastErrorString() : "";
    // A job id of 0 or less, or a status of redirection or above, is a refusal. The temporary file
    // is removed either way, before the queue is asked whether it still exists.
    const bool Refused = Job <= 0 || cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE;
    QFile::remove(FTemporary);
    if (Refused) {
        if (QueueIsGone(Queue.constData()))
            throw EPrinter("The printer " + QueueName.toStdString() + " no longer exists");
        throw EPrinter("The printer did not accept the job: " + Reason);
    }
    // A cancel that came while the job was being sent cancels the job on the server. If that
    // cancel fails, it is an error.
    if (ACancelled && ACancelled()) {
        if (cupsCancelJob2(CUPS_HTTP_DEFAULT, Queue.constData(), Job, 0) != IPP_STATUS_OK)
            throw EPrinter("The job sent to " + QueueName.toStdString() +
                           " could not be cancelled: " + cupsLastErrorString());
        return std::string();
    }
    // A job the server no longer knows was taken and has gone, as without a job history; only
    // one it ended unprinted failed.
    const TIppAnswer Answer =
        Ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", IppUri("/jobs/" + std::to_string(Job)),
            {"job-state", "job-state-message", "job-state-reasons"});
    ipp_attribute_t *State =
        Answer ? ippFindAttribute(Answer.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    // Only an aborted job is an error. It is explained by its state message, or failing that by
    // its state reasons.
    if (State && ippGetInteger(State, 0) == IPP_JSTATE_ABORTED) {
        std::string Why = TextOf(Answer.get(), "job-state-message");
        if (Why.empty())
            Why = TextOf(Answer.get(), "job-state-reasons");
        throw EPrinter("The printer did not print the job: " + Why);
    }
    const std::string Hold = QueueHold(Queue.constData());
    if (Hold.empty())
        return std::string();
    // For example: Sent to office, but office is paused: the job waits in its queue.
    return "Sent to " + QueueName.toStdString() + ", but " + QueueName.toStdString() + " " + Hold;
}
