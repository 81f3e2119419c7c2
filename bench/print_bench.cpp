// SPDX-License-Identifier: MIT
// Printing to a PDF file beside its floor: the same pixels compressed once with zlib at the
// level Qt's PDF engine uses (Z_DEFAULT_COMPRESSION).
#include "tests/platform/job_dialog.h"

#include "core/print_options.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/print_bitmap.h"
#include "platform/printing/printed_picture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <limits>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

// Something like a board capture: tracks and pads in a few flat colours.
QImage MakeBoardPicture(int AWidth, int AHeight, bool AOneBit) {
    // Drawn as RGB888, so a colour picture's scanlines already hold 3 bytes a pixel, the layout
    // PdfSamples copies.
    QImage Picture(AWidth, AHeight, QImage::Format_RGB888);
    Picture.fill(AOneBit ? Qt::white : QColor(0, 60, 0));
    QPainter Painter(&Picture);
    // The fixed seed gives every run and every benchmark the same picture, so times and byte
    // counts can be compared.
    QRandomGenerator Random(42);
    const QColor Colours[] = {QColor(200, 160, 40), QColor(180, 0, 0), QColor(0, 0, 160)};
    // One rectangle per 2000 pixels. For example, 4000 x 3000 gives 6000 rectangles and 16000 x
    // 12000 gives 96000.
    const int Count = AWidth * AHeight / 2000;
    for (int I = 0; I < Count; ++I) {
        const QColor Colour = AOneBit ? QColor(Qt::black) : Colours[Random.bounded(3)];
        const int X = Random.bounded(AWidth), Y = Random.bounded(AHeight);
        // Half of the rectangles are pads of 8 to 39 pixels a side. The other half are tracks up
        // to 399 pixels long and 2 to 7 pixels thick.
        if (Random.bounded(2))
            Painter.fillRect(X, Y, Random.bounded(8, 40), Random.bounded(8, 40), Colour);
        else
            Painter.fillRect(X, Y, Random.bounded(2, 400), Random.bounded(2, 8), Colour);
    }
    Painter.end();
    if (!AOneBit)
        return Picture;
    // Threshold dithering keeps the flat black-and-white areas free of dither noise. Palette index
    // 0 is black and index 1 is white.
    return Picture.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                   Qt::ThresholdDither);
}

const QImage &Picture(int AWidth, bool AOneBit) {
    // Pictures are cached by width and one-bit flag. The height is always width * 3 / 4, so 16000
    // gives 12000. Map nodes never move, so the returned references stay valid. Each picture is
    // built on first use, before any timed loop.
    static std::map<std::pair<int, bool>, QImage> Cache;
    auto Found = Cache.find({AWidth, AOneBit});
    if (Found == Cache.end())
        Found = Cache
                    .emplace(std::pair{AWidth, AOneBit},
                             MakeBoardPicture(AWidth, AWidth * 3 / 4, AOneBit))
                    .first;
    return Found->second;
}

// Rows as the PDF holds them: 3 bytes a pixel, or 1 bit a pixel padded to whole bytes.
QByteArray PdfSamples(const QImage &APicture) {
    // For example, a 4000-wide picture takes 500 bytes a row at 1 bit and 12000 at 24 bits. Only
    // RowBytes of each scanline are copied, dropping any padding QImage adds at the end of a line.
    const int RowBytes = APicture.depth() == 1 ? (APicture.width() + 7) / 8 : APicture.width() * 3;
    QByteArray Samples;
    Samples.reserve(qsizetype(RowBytes) * APicture.height());
    for (int Y = 0; Y < APicture.height(); ++Y)
        Samples.append(reinterpret_cast<const char *>(APicture.constScanLine(Y)), RowBytes);
    return Samples;
}

long PeakResidentKb() {
    // On Linux, ru_maxrss is the process's high-water mark in kB. A difference of two readings
    // therefore shows only growth above any earlier peak.
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

void PrintToPdf(benchmark::State &AState) {
    const QImage &Source = Picture(int(AState.range(0)), AState.range(1) != 0);
    // The file is rewritten by every iteration, so the bytes counter is the size of the last
    // print. The folder is removed when the function returns.
    QTemporaryDir WorkDir;
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(WorkDir.filePath("print.pdf"));
    for (auto _ : AState) {
        // An Accepted answer is queued again before each PrintBitmap call.
        Dialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(Dialog, Source, 600, Source.width() / 8);
    }
    AState.counters["bytes"] = double(QFileInfo(WorkDir.filePath("print.pdf")).size());
}

void ZlibFloor(benchmark::State &AState) {
    const QImage &Source = Picture(int(AState.range(0)), AState.range(1) != 0);
    const QByteArray Samples = PdfSamples(Source);
    // compressBound is zlib's worst-case output size, so compress2 never runs out of room.
    std::vector<Bytef> Compressed(compressBound(uLong(Samples.size())));
    uLongf Size = 0;
    for (auto _ : AState) {
        // compress2 overwrites Size with the compressed length, so the buffer's capacity must be
        // restored before each call.
        Size = uLongf(Compressed.size());
        compress2(Compressed.data(), &Size, reinterpret_cast<const Bytef *>(Samples.constData()),
                  uLong(Samples.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(Compressed.data());
    }
    AState.counters["bytes"] = double(Size);
}

void Sizes(benchmark::internal::Benchmark *ABenchmark) {
    // Wall-clock time with three iterations fixed. The runs are 4000 and 16000 wide, first in
    // colour and then at 1 bit.
    ABenchmark->ArgNames({"width", "one_bit"})->Unit(benchmark::kMillisecond)->UseRealTime();
    ABenchmark->Iterations(3);
    for (int OneBit : {0, 1})
        for (int Width : {4000, 16000})
            ABenchmark->Args({Width, OneBit});
}

// The same capture at 1200 dpi on A3, in colour and as artwork (copper: the gold pads and
// tracks). Peak memory is the process's, less what it held before the first print; run one
// kind alone (--benchmark_filter) for a figure of its own.
void PrintAt1200(benchmark::State &AState, bool AArtwork) {
    const QImage &Source = Picture(int(AState.range(0)), false);
    QTemporaryDir WorkDir;
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(WorkDir.filePath("print.pdf"));
    Device.setPageSize(QPageSize(QPageSize::A3));
    TPrintOptions Options;
    Options.Artwork = AArtwork;
    Dialog.SetPrintOptionsStore([Options](const QString &) { return Options; },
                                [](const QString &, const TPrintOptions &) { return true; });
    Dialog.SetArtwork(&Source, {0xc8a028}, QString(), {});
    // Taken after the picture, dialog and options exist, so their memory is outside the figure.
    const long Before = PeakResidentKb();
    for (auto _ : AState) {
        Dialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(Dialog, Source, 1200, 2000);
    }
    AState.counters["bytes"] = double(QFileInfo(WorkDir.filePath("print.pdf")).size());
    AState.counters["peak_MB_over_capture"] = double(PeakResidentKb() - Before) / 1024;
}

void PrintColourAt1200(benchmark::State &AState) {
    PrintAt1200(AState, false);
}

void PrintArtworkAt1200(benchmark::State &AState) {
    PrintAt1200(AState, true);
}

void Captures(benchmark::internal::Benchmark *ABenchmark) {
    ABenchmark->ArgNames({"width"})->Unit(benchmark::kMillisecond)->UseRealTime();
    ABenchmark->Iterations(2);
    for (int Width : {4000, 16000})
        ABenchmark->Args({Width});
}

// An 8000 x 8000 colour capture at 600 dpi on A3, drawn in the usual bands (bands = 1) or as one
// picture (bands = 0), as every colour print was drawn before: the whole print, and the time
// from a Cancel pressed as soon as the progress dialog offers it to the end of the job.
void LargePrint(benchmark::State &AState, bool ACancel) {
    // Static, so the 8000 x 8000 picture is built once for both benchmarks and both band settings.
    static const QImage Source = MakeBoardPicture(8000, 8000, false);
    const bool InBands = AState.range(0) != 0;
    // Bands = 1 passes 0 and bands = 0 passes the int64 maximum. The setting is process-wide, so
    // it is reset at the end.
    SetPrintBandSeam(InBands ? 0 : std::numeric_limits<std::int64_t>::max(), {});
    QTemporaryDir WorkDir;
    TPrinterSetupDialog Dialog;
    QPrinter &Device = Dialog.Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(WorkDir.filePath("print.pdf"));
    Device.setPageSize(QPageSize(QPageSize::A3));
    QElapsedTimer SinceCancel;
    QTimer Ticker;
    // Polls every millisecond for the progress dialog. It clicks Cancel at most once an iteration,
    // because SinceCancel becomes valid on the first click. It does nothing in the whole-print
    // benchmark.
    QObject::connect(&Ticker, &QTimer::timeout, [&] {
        QDialog *Progress = JobDialog();
        if (!ACancel || SinceCancel.isValid() || !Progress || !Progress->isVisible())
            return;
        SinceCancel.start();
        JobCancelButton(*Progress).click();
    });
    double StopMs = 0;
    for (auto _ : AState) {
        // Invalidated so that each iteration can cancel once. An iteration in which the dialog
        // never showed adds nothing to StopMs but still counts in the average.
        SinceCancel.invalidate();
        Ticker.start(1);
        Dialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(Dialog, Source, 600, 1000);
        Ticker.stop();
        if (SinceCancel.isValid())
            StopMs += double(SinceCancel.nsecsElapsed()) / 1e6;
    }
    // Restores seam 0, the bands = 1 value, for whatever runs next.
    SetPrintBandSeam(0, {});
    if (ACancel)
        AState.counters["stop_ms"] = StopMs / double(AState.iterations());
    else
        AState.counters["bytes"] = double(QFileInfo(WorkDir.filePath("print.pdf")).size());
}

void LargePrintWhole(benchmark::State &AState) {
    LargePrint(AState, false);
}

void LargePrintCancelled(benchmark::State &AState) {
    LargePrint(AState, true);
}

void Bands(benchmark::internal::Benchmark *ABenchmark) {
    ABenchmark->ArgNames({"bands"})->Unit(benchmark::kMillisecond)->UseRealTime();
    ABenchmark->Iterations(3);
    for (int InBands : {0, 1})
        ABenchmark->Args({InBands});
}

// The benchmarks run in the order they are registered here.
BENCHMARK(LargePrintWhole)->Apply(Bands);
BENCHMARK(LargePrintCancelled)->Apply(Bands);
BENCHMARK(PrintArtworkAt1200)->Apply(Captures);
BENCHMARK(PrintColourAt1200)->Apply(Captures);
BENCHMARK(PrintToPdf)->Apply(Sizes);
BENCHMARK(ZlibFloor)->Apply(Sizes);

} // namespace

int main(int argc, char **argv) {
    // Uses the offscreen platform unless one is already chosen, so the dialogs and widgets can be
    // created without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
