// SPDX-License-Identifier: MIT
#include "platform/printing/cups_queue.h"

#include "core/file_writer.h"
#include "core/printing.h"

#include <cups/ppd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// An IPP request to the print server: its answer, or null when none came.
using TIppAnswer = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// Builds the request with the target under the attribute name AUriName, the current CUPS user, and
// only the attributes listed in AAttributes. cupsDoRequest sends it on the default connection to
// the server's root resource and frees Request itself. The answer is wrapped so that ippDelete
// runs when the caller's TIppAnswer goes out of scope.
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

// The value at AIndex of the first attribute named AName, whatever its value tag. It is "" when
// the attribute is absent or holds no string there, so callers test for empty instead of null.
std::string TextOf(ipp_t *AAnswer, const char *AName, int AIndex = 0) {
    ipp_attribute_t *Attribute = ippFindAttribute(AAnswer, AName, IPP_TAG_ZERO);
    const char *Text = Attribute ? ippGetString(Attribute, AIndex, nullptr) : nullptr;
    return Text ? Text : "";
}

// Each read and write of SendJob moves at most 64 KiB, so ACancelled is asked again after every 64
// KiB sent.
constexpr std::size_t UploadPiece = 64 * 1024;

// The error of this thread's last request to the print server.
std::string LastCupsError() {
    // When the last error has no text of its own, the name of its status code stands in, so
    // callers still get a reason to show.
    const char *Text = cupsLastErrorString();
    return Text && *Text ? Text : ippErrorString(cupsLastError());
}

// Calls ARead with the PPD of the queue AQueue (its instance left out), as the CUPS filter that
// turns the page reads it; false when CUPS gives no PPD.
bool ReadQueuePpd(const QString &AQueue, const std::function<void(ppd_file_t &)> &ARead) {
    // The PPD interface is the only one that tells the turn and the default resolution.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const QByteArray Queue = AQueue.section('/', 0, 0).toLocal8Bit();
    // "Office/draft" is cut at the first slash to "Office". An empty result, as from "" or
    // "/draft", has no PPD to ask for.
    if (Queue.isEmpty())
        return false;
    // cupsGetPPD2 copies the queue's PPD into a temporary file and returns its name; null means
    // the server gave none.
    const char *File = cupsGetPPD2(CUPS_HTTP_DEFAULT, Queue.constData());
    if (!File)
        return false;
    // The name is copied so that the temporary file can still be unlinked after the PPD calls
    // below.
    const std::string Name = File;
    ppd_file_t *Ppd = ppdOpenFile(Name.c_str());
    if (Ppd)
        ARead(*Ppd);
    ppdClose(Ppd);
#pragma GCC diagnostic pop
    ::unlink(Name.c_str());
    // True only when the file opened and ARead ran on it.
    return Ppd != nullptr;
}

} // namespace

// Only an explicit not-found status counts as gone. No answer at all, or any other error, gives
// false, which is why PrintServerRunning is asked separately.
bool QueueIsGone(const char *AQueue) {
    const TIppAnswer Answer = Ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri",
                                  IppUri(std::string("/printers/") + AQueue), {"printer-name"});
    return Answer && ippGetStatusCode(Answer.get()) == IPP_STATUS_ERROR_NOT_FOUND;
}

std::string QueueHold(const char *AQueue) {
    const TIppAnswer Answer = Ask(
        IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", IppUri(std::string("/printers/") + AQueue),
        {"printer-state", "printer-state-reasons", "printer-state-message"});
    // Codes above IPP_STATUS_OK_EVENTS_COMPLETE are errors. An unanswered or refused query gives
    // "", the same as a queue that prints.
    if (!Answer || ippGetStatusCode(Answer.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::string();
    // A message of "Paused" or "" adds nothing; a message of "Filter failed" adds ` ("Filter
    // failed")` to whichever verdict follows.
    const std::string Message = TextOf(Answer.get(), "printer-state-message");
    // A queue paused by hand says just that; a stopped backend says why.
    const std::string Said = Message.empty() || QString::fromStdString(Message).compare(
                                                    "Paused", Qt::CaseInsensitive) == 0
                                 ? std::string()
                                 : " (\"" + Message + "\")";
    // An explicitly stopped queue is reported before any state reason is looked at.
    ipp_attribute_t *State = ippFindAttribute(Answer.get(), "printer-state", IPP_TAG_ENUM);
    if (State && ippGetInteger(State, 0) == IPP_PSTATE_STOPPED)
        return "is paused" + Said + ": the job waits in its queue";
    // Printer states whose names end in "-error" stop the printer, as "stopping" announces.
    ipp_attribute_t *Reasons =
        ippFindAttribute(Answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
    // The first matching reason wins. "media-empty-error" matches by its six-character suffix,
    // "media-empty-warning" does not, and a bare "-error" is excluded by the length test.
    for (int I = 0; Reasons && I < ippGetCount(Reasons); ++I) {
        const std::string Reason = ippGetString(Reasons, I, nullptr);
        if (Reason == "stopping" || Reason == "moving-to-paused" ||
            (Reason.size() > 6 && Reason.compare(Reason.size() - 6, 6, "-error") == 0))
            return "reports \"" + Reason + "\"" + Said +
                   ": the job may wait in its queue until that is cleared";
    }
    return std::string();
}

// Opens and at once closes a connection, waiting at most 5 seconds, only to learn whether the
// server accepts one.
bool PrintServerRunning() {
    http_t *Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    httpClose(Http);
    return Http != nullptr;
}

// No answer, or an answer without a job state, gives "".
std::string WhyNotPrinted(int AJob) {
    const TIppAnswer Answer =
        Ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", IppUri("/jobs/" + std::to_string(AJob)),
            {"job-state", "job-state-message", "job-state-reasons"});
    ipp_attribute_t *State =
        Answer ? ippFindAttribute(Answer.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    if (!State)
        return std::string();
    // The server's message is preferred; otherwise the first state reason keyword is used.
    std::string Why = TextOf(Answer.get(), "job-state-message");
    if (Why.empty())
        Why = TextOf(Answer.get(), "job-state-reasons");
    const std::string Said = Why.empty() ? std::string() : " (" + Why + ")";
    // Only aborted, cancelled and stopped count as ended unprinted. Pending, held, processing and
    // completed jobs give "". An aborted job's reason stands alone as the explanation.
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

// The steps run in a fixed order: connect, create the job, open the file, start the document, send
// the pieces, finish. Every failure returns what is known so far. Once the job exists, Job stays
// set, so the caller can still cancel it.
TUpload SendJob(const char *AQueue, const char *AFile, const char *ATitle,
                std::vector<cups_option_t> &AOptions, const std::function<bool()> &ACancelled) {
    TUpload Upload;
    // The connection is its own rather than CUPS_HTTP_DEFAULT, waits at most 30 seconds, and is
    // closed by Connection on every return.
    http_t *Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    const std::unique_ptr<http_t, decltype(&httpClose)> Connection(Http, &httpClose);
    if (!Http) {
        Upload.Failure = std::strerror(errno);
        return Upload;
    }
    Upload.Job = cupsCreateJob(Http, AQueue, ATitle, int(AOptions.size()), AOptions.data());
    // Resetting a failed id to 0 keeps the rule that Job == 0 means no job was made.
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
    // CUPS_FORMAT_AUTO lets the server detect the file's type; the last argument 1 marks this as
    // the job's only document.
    if (cupsStartDocument(Http, AQueue, Upload.Job, ATitle, CUPS_FORMAT_AUTO, 1) !=
        HTTP_STATUS_CONTINUE) {
        Upload.Failure = LastCupsError();
        return Upload;
    }
    std::vector<char> Piece(UploadPiece);
    for (;;) {
        // A stop returns without finishing the document; the job id stays in Upload for CancelJob.
        if (ACancelled && ACancelled()) {
            Upload.Stopped = true;
            return Upload;
        }
        const ssize_t Count = ::read(File.Get(), Piece.data(), Piece.size());
        // A read interrupted by a signal is simply retried.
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
    // Finishing returns an IPP status, and anything above the OK range means the job was not
    // accepted whole.
    if (cupsFinishDocument(Http, AQueue) > IPP_STATUS_OK_EVENTS_COMPLETE)
        Upload.Failure = LastCupsError();
    return Upload;
}

// The reason is read before WhyNotPrinted sends its own request and replaces this thread's last
// error. A failed cancel throws only when the server does not report the job as already ended
// unprinted.
void CancelJob(const char *AQueue, const std::string &AName, int AJob) {
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, AQueue, AJob, 0) == IPP_STATUS_OK)
        return;
    const std::string Reason = LastCupsError();
    if (WhyNotPrinted(AJob).empty())
        throw EPrinter("The job sent to " + AName + " could not be cancelled: " + Reason);
}

// atoi reads the leading digits, so "600dpi" gives 600 and "1200x600dpi" gives 1200. A value of 0
// or with no digits leaves nothing.
std::optional<std::int32_t> QueueResolution(const QString &AQueue) {
    std::optional<std::int32_t> Dpi;
    ReadQueuePpd(AQueue, [&Dpi](ppd_file_t &APpd) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (ppd_attr_t *Attribute = ppdFindAttr(&APpd, "DefaultResolution", nullptr);
            Attribute && Attribute->value) {
            const int Value = std::atoi(Attribute->value);
            if (Value > 0)
                Dpi = Value;
        }
#pragma GCC diagnostic pop
    });
    return Dpi;
}

// libcups stores Minus90 as a negative landscape value. A queue without a PPD keeps the false set
// here.
bool QueueTurnsLandscapeClockwise(const QString &AQueue) {
    bool Clockwise = false;
    ReadQueuePpd(AQueue, [&Clockwise](ppd_file_t &APpd) { Clockwise = APpd.landscape < 0; });
    return Clockwise;
}
