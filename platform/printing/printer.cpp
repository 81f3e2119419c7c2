// SPDX-License-Identifier: MIT
#include "platform/printing/printer.h"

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
#include <sys/file.h>
#include <sys/stat.h>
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
    if (!AReason.empty())
        Message += ": " + AReason;
    throw EPrinter(Message);
}

// $TMPDIR, or /tmp. Not QDir::tempPath(), which is empty for a folder that does not exist, so
// that the page would go to the current folder.
QString TemporaryFolder() {
    const QString Chosen = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(Chosen.isEmpty() ? QStringLiteral("/tmp") : Chosen);
}

// A new empty file for a queue's page in AFolder, locked while the descriptor stays open (see
// RemoveAbandonedTemporaries); its name is empty and errno set on failure.
QString CreateJobFile(const QString &AFolder, TFileDescriptor &ALock) {
    RemoveAbandonedTemporaries(QFile::encodeName(AFolder).toStdString());
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QString Name = QDir(AFolder).filePath(
            JobFilePrefix + QString::number(QRandomGenerator::global()->generate(), 36));
        const int File = ::open(QFile::encodeName(Name).constData(),
                                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (File >= 0) {
            ::flock(File, LOCK_EX | LOCK_NB);
            ALock = TFileDescriptor(File);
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
    constexpr off_t TailSize = 64;
    if (ASize < TailSize)
        return false;
    char Tail[TailSize + 1] = {};
    if (::pread(AFile, Tail, TailSize, ASize - TailSize) != TailSize)
        return false;
    const char *Start = std::strstr(Tail, "startxref");
    if (!Start || !std::strstr(Start, "%%EOF"))
        return false;
    const long long Offset = std::atoll(Start + std::strlen("startxref"));
    char Table[4] = {};
    return Offset > 0 && Offset < ASize - TailSize &&
           ::pread(AFile, Table, sizeof Table, Offset) == sizeof Table &&
           std::memcmp(Table, "xref", 4) == 0;
}

// The writer of the PDF keeps its write errors to itself; writing on at the end of the file
// meets the same error again.
std::string WriteErrorAtEnd(int AFile, off_t ASize) {
    const std::vector<char> Block(64 * 1024);
    if (::pwrite(AFile, Block.data(), Block.size(), ASize) < 0 || ::fsync(AFile) != 0)
        return std::strerror(errno);
    return std::string();
}

// Whether the PDF in AFile was written whole; if not, ideally why not in AReason.
bool PageIsWhole(const QString &AFile, std::string &AReason) {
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
    return Answer && ippGetStatusCode(Answer.get()) == IPP_STATUS_ERROR_NOT_FOUND;
}

// What keeps a queue that took a job from printing it soon, as the end of "Sent to X, but X ...":
// the queue paused, or its printer stopping; "" when it prints or cannot be asked.
std::string QueueHold(const char *AQueue) {
    const TIppAnswer Answer = Ask(
        IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", IppUri(std::string("/printers/") + AQueue),
        {"printer-state", "printer-state-reasons", "printer-state-message"});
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
        if (Reason == "stopping" || Reason == "moving-to-paused" ||
            (Reason.size() > 6 && Reason.compare(Reason.size() - 6, 6, "-error") == 0))
            return "reports \"" + Reason + "\"" + Said +
                   ": the job may wait in its queue until that is cleared";
    }
    return std::string();
}

constexpr const char *ServerNotRunning = "The print server is not running";

// Whether the print server answers at all: a queue it cannot list is not gone.
bool PrintServerRunning() {
    http_t *Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    httpClose(Http);
    return Http != nullptr;
}

// Why the server ended job AJob without printing it (cancelled, aborted, or stopped), or "" when
// it did not or cannot say.
std::string WhyNotPrinted(int AJob) {
    const TIppAnswer Answer =
        Ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", IppUri("/jobs/" + std::to_string(AJob)),
            {"job-state", "job-state-message", "job-state-reasons"});
    ipp_attribute_t *State =
        Answer ? ippFindAttribute(Answer.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    if (!State)
        return std::string();
    std::string Why = TextOf(Answer.get(), "job-state-message");
    if (Why.empty())
        Why = TextOf(Answer.get(), "job-state-reasons");
    const std::string Said = Why.empty() ? std::string() : " (" + Why + ")";
    switch (ippGetInteger(State, 0)) {
    case IPP_JSTATE_ABORTED:
        return Why.empty() ? "it was aborted" : Why;
    case IPP_JSTATE_CANCELED:
        return "it was cancelled at the print server" + Said;
    case IPP_JSTATE_STOPPED:
        return "it was stopped at the print server" + Said;
    default:
        return std::string();
    }
}

// A job sent in pieces, so that a stop asked for between them ends the upload.
struct TUpload {
    int Job = 0;          // 0: no job was made
    bool Stopped = false; // ACancelled said so
    std::string Failure;  // the server's reason when the job was refused or not sent whole
};

constexpr std::size_t UploadPiece = 64 * 1024;

// The error of this thread's last request to the print server.
std::string LastCupsError() {
    const char *Text = cupsLastErrorString();
    return Text && *Text ? Text : ippErrorString(cupsLastError());
}

// Makes a job of AFile on AQueue and sends the file in pieces, asking ACancelled before each.
// The upload has a connection of its own, so that a stop can drop it mid-request.
TUpload Send(const char *AQueue, const char *AFile, const char *ATitle,
             std::vector<cups_option_t> &AOptions, const std::function<bool()> &ACancelled) {
    TUpload Upload;
    http_t *Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    const std::unique_ptr<http_t, decltype(&httpClose)> Connection(Http, &httpClose);
    if (!Http) {
        Upload.Failure = std::strerror(errno);
        return Upload;
    }
    Upload.Job = cupsCreateJob(Http, AQueue, ATitle, int(AOptions.size()), AOptions.data());
    if (Upload.Job <= 0) {
        Upload.Job = 0;
        Upload.Failure = LastCupsError();
        return Upload;
    }
    const TFileDescriptor File(::open(AFile, O_RDONLY | O_CLOEXEC));
    if (File.Get() < 0) {
        Upload.Failure = std::strerror(errno);
        return Upload;
    }
    if (cupsStartDocument(Http, AQueue, Upload.Job, ATitle, CUPS_FORMAT_AUTO, 1) !=
        HTTP_STATUS_CONTINUE) {
        Upload.Failure = LastCupsError();
        return Upload;
    }
    std::vector<char> Piece(UploadPiece);
    for (;;) {
        if (ACancelled && ACancelled()) {
            Upload.Stopped = true;
            return Upload;
        }
        const ssize_t Count = ::read(File.Get(), Piece.data(), Piece.size());
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0) {
            Upload.Failure = std::strerror(errno);
            return Upload;
        }
        if (Count == 0)
            break;
        if (cupsWriteRequestData(Http, Piece.data(), std::size_t(Count)) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(Http, AQueue);
            Upload.Failure = LastCupsError();
            return Upload;
        }
    }
    if (cupsFinishDocument(Http, AQueue) > IPP_STATUS_OK_EVENTS_COMPLETE)
        Upload.Failure = LastCupsError();
    return Upload;
}

// Cancels a job the user no longer wants; one the server has ended unprinted needs nothing.
void CancelJob(const char *AQueue, const std::string &AName, int AJob) {
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, AQueue, AJob, 0) == IPP_STATUS_OK)
        return;
    const std::string Reason = LastCupsError();
    if (WhyNotPrinted(AJob).empty())
        throw EPrinter("The job sent to " + AName + " could not be cancelled: " + Reason);
}

// libcups's reading of the queue's PPD, as the CUPS filter that turns the page reads it.
bool TurnsLandscapeClockwise(const QString &AQueue) {
    // The PPD interface is the only one that tells the turn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const QByteArray Queue = AQueue.section('/', 0, 0).toLocal8Bit();
    const char *File = cupsGetPPD2(CUPS_HTTP_DEFAULT, Queue.constData());
    if (!File)
        return false;
    const std::string Name = File;
    ppd_file_t *Ppd = ppdOpenFile(Name.c_str());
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
    if (ADevice.outputFormat() == QPrinter::NativeFormat &&
        Layout.orientation() == QPageLayout::Landscape) {
        const QMarginsF Own = Layout.minimumMargins();
        // The paper's edges, from the turned page's left edge round to its bottom.
        const QMarginsF Turned = TurnsLandscapeClockwise(ADevice.printerName())
                                     ? QMarginsF(Own.top(), Own.right(), Own.bottom(), Own.left())
                                     : QMarginsF(Own.bottom(), Own.left(), Own.top(), Own.right());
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
        if (FDevice.printerName() != Other.printerName() ||
            FDevice.outputFormat() != QPrinter::NativeFormat) {
            if (!PrintServerRunning())
                throw EPrinter(ServerNotRunning);
            throw EPrinter("The printer " + Other.printerName().toStdString() +
                           " no longer exists");
        }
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
        if (!Target)
            ThrowUnableToWrite(FTarget, std::strerror(ELOOP));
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
    if (!FCanvas.begin(&FDevice)) {
        FDevice.setOutputFileName(FTarget);
        FDevice.setFullPage(false);
        QFile::remove(FTemporary);
        FTemporaryLock = TFileDescriptor(-1);
        throw EPrinter("Printer selected is not valid");
    }
    const QRect Area = Printable.paintRectPixels(Magnitude);
    FCanvas.translate(Area.topLeft());
    FCanvas.setClipRect(QRect(QPoint(0, 0), Area.size()));
}

bool TPrinter::FinishPage() {
    const bool Ended = FCanvas.end();
    FDevice.setOutputFileName(FTarget);
    FDevice.setFullPage(false);
    return Ended;
}

void TPrinter::AbortDoc() {
    const TFileDescriptor Lock = std::move(FTemporaryLock);
    FinishPage();
    QFile::remove(FTemporary);
}

std::string TPrinter::EndDoc(const std::function<bool()> &ACancelled) {
    // Held until the page file has gone, whichever way.
    const TFileDescriptor Lock = std::move(FTemporaryLock);
    const bool Ended = FinishPage();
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
    for (qsizetype I = 0; I + 1 < Extra.size(); I += 2)
        Options.emplace_back(Extra[I].toLocal8Bit(), Extra[I + 1].toLocal8Bit());
    std::vector<cups_option_t> CupsOptions;
    for (auto &[Name, Value] : Options)
        CupsOptions.push_back({Name.data(), Value.data()});

    // The queue's name without its instance.
    const QString QueueName = FDevice.printerName().section('/', 0, 0);
    const QByteArray Queue = QueueName.toLocal8Bit();
    const std::string Name = QueueName.toStdString();
    const QByteArray Title = FDocumentName.toUtf8();
    const TUpload Upload = Send(Queue.constData(), QFile::encodeName(FTemporary).constData(),
                                Title.constData(), CupsOptions, ACancelled);
    QFile::remove(FTemporary);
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
    if (ACancelled && ACancelled()) {
        CancelJob(Queue.constData(), Name, Upload.Job);
        return std::string();
    }
    ThrowIfEnded();
    const std::string Hold = QueueHold(Queue.constData());
    if (Hold.empty())
        return std::string();
    return "Sent to " + Name + ", but " + Name + " " + Hold;
}
