// SPDX-License-Identifier: MIT
#include "platform/printer.h"

#include "core/printing.h"

#include <QDir>
#include <QFileInfo>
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
        const QByteArray Target = QFile::encodeName(FTarget);
        struct stat Status;
        if (::stat(Target.constData(), &Status) == 0) {
            if (S_ISDIR(Status.st_mode))
                ThrowUnableToWrite(FTarget, std::strerror(EISDIR));
            if (!S_ISREG(Status.st_mode))
                ThrowUnableToWrite(FTarget, "Not a regular file");
            if (::access(Target.constData(), W_OK) != 0)
                ThrowUnableToWrite(FTarget, std::strerror(errno));
        }
        const QFileInfo Info(FTarget);
        FTemporary = CreateTemporaryFile(Info.absolutePath(), "." + Info.fileName() + ".");
        if (FTemporary.isEmpty())
            ThrowUnableToWrite(FTarget, std::strerror(errno));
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
        FDevice.setFullPage(false);
        QFile::remove(FTemporary);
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
    bool Written = false;
    const int File = ::open(Temporary.constData(), O_RDWR | O_CLOEXEC);
    if (File < 0) {
        Reason = std::strerror(errno);
    } else {
        struct stat Status;
        if (::fstat(File, &Status) != 0)
            Reason = std::strerror(errno);
        else if (!PdfIsComplete(File, Status.st_size))
            Reason = WriteErrorAtEnd(File, Status.st_size);
        else if (::fsync(File) != 0)
            Reason = std::strerror(errno);
        else
            Written = true;
        if (::close(File) != 0 && Written) {
            Reason = std::strerror(errno);
            Written = false;
        }
    }
    if (Written && ::rename(Temporary.constData(), QFile::encodeName(FTarget).constData()) != 0) {
        Reason = std::strerror(errno);
        Written = false;
    }
    if (!Written) {
        ::unlink(Temporary.constData());
        ThrowUnableToWrite(FTarget, Reason);
    }
    // The new name lasts only once its folder is on the disk too.
    const int Folder = ::open(QFile::encodeName(QFileInfo(FTarget).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder >= 0) {
        ::fsync(Folder);
        ::close(Folder);
    }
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
    const int Job = cupsPrintFile2(
        CUPS_HTTP_DEFAULT, Queue.constData(), QFile::encodeName(FTemporary).constData(),
        FDocumentName.toUtf8().constData(), int(CupsOptions.size()), CupsOptions.data());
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
