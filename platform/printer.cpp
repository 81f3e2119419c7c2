// SPDX-License-Identifier: MIT
#include "platform/printer.h"

#include "core/file_writer.h"
#include "core/printing.h"

#include <QDir>
#include <QPrintEngine>
#include <QRandomGenerator>

#include <cups/cups.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

} // namespace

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

void TPrinter::BeginDoc(std::int32_t ADpi) {
    if (Printing())
        throw EPrinter("Printing in progress");
    FDevice.setFullPage(false);
    FDevice.setDocName(QString());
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
    FDevice.setOutputFileName(FTemporary);
    if (!FCanvas.begin(&FDevice)) {
        FDevice.setOutputFileName(FTarget);
        QFile::remove(FTemporary);
        throw EPrinter("Printer selected is not valid");
    }
}

bool TPrinter::FinishPage() {
    const bool Ended = FCanvas.end();
    FDevice.setOutputFileName(FTarget);
    return Ended;
}

void TPrinter::AbortDoc() {
    FinishPage();
    QFile::remove(FTemporary);
}

void TPrinter::EndDoc(const std::function<bool()> &ACancelled) {
    const bool Ended = FinishPage();
    if ((ACancelled && ACancelled()) || (!Ended && FTarget.isEmpty())) {
        QFile::remove(FTemporary);
        if (!Ended)
            throw EPrinter("Printer selected is not valid");
        return;
    }
    if (FTarget.isEmpty())
        SubmitToQueue(ACancelled);
    else
        DeliverPdf();
}

void TPrinter::DeliverPdf() {
    const QByteArray Temporary = QFile::encodeName(FTemporary);
    std::string Reason;
    bool Complete = false;
    const int File = ::open(Temporary.constData(), O_RDWR | O_CLOEXEC);
    if (File < 0) {
        Reason = std::strerror(errno);
    } else {
        struct stat Status;
        if (::fstat(File, &Status) != 0)
            Reason = std::strerror(errno);
        else if (!PdfIsComplete(File, Status.st_size))
            Reason = WriteErrorAtEnd(File, Status.st_size);
        else
            Complete = true;
        ::close(File);
    }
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

void TPrinter::SubmitToQueue(const std::function<bool()> &ACancelled) {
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
    const QByteArray Queue = FDevice.printerName().section('/', 0, 0).toLocal8Bit();
    const int Job = cupsPrintFile2(CUPS_HTTP_DEFAULT, Queue.constData(),
                                   QFile::encodeName(FTemporary).constData(), "",
                                   int(CupsOptions.size()), CupsOptions.data());
    // This thread's last request is the one that just sent the job.
    const std::string Reason = cupsLastErrorString() ? cupsLastErrorString() : "";
    const bool Refused = Job <= 0 || cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE;
    QFile::remove(FTemporary);
    if (Refused)
        throw EPrinter("The printer did not accept the job: " + Reason);
    if (ACancelled && ACancelled()) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, Queue.constData(), Job, 1);
        return;
    }
    cups_job_t *Jobs = nullptr;
    const int Count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &Jobs, Queue.constData(), 0, CUPS_WHICHJOBS_ALL);
    // A list that cannot be had says nothing about the job.
    bool Listed = Count < 0;
    for (int I = 0; I < Count; ++I)
        Listed = Listed || Jobs[I].id == Job;
    cupsFreeJobs(Count, Jobs);
    if (!Listed)
        throw EPrinter("The printer did not accept the job: job " + std::to_string(Job) +
                       " is not in its list");
}
