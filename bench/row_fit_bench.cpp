// SPDX-License-Identifier: MIT
// The row fit that answers the second click, on a 16000 x 12000 capture, beside the snap of one
// pad in the same run: a short row of 6 px drilled pads, a long row of large anti-aliased pads,
// and a row that runs nearly the capture's whole width.
//   row_fit_bench [Google Benchmark options]
#include "platform/marking/feature_snap.h"
#include "tools/row_capture.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct TRowCase {
    const char *Name;
    double PixelsPerInch, Pitch, Diameter, Degrees;
    int Pads;
    padcapture::TEdgeKind Edges;
};

const TRowCase Cases[] = {
    {"21 pads of 6 px, hard", 96.4, 100, 62, 0, 21, padcapture::ekHard},
    {"60 pads of 40 px, anti-aliased, 0.7 degrees", 400, 150, 100, 0.7, 60,
     padcapture::ekAntiAliased},
    {"40 pads over 15000 px, anti-aliased", 96.4 * 16, 250, 120, 0.3, 40,
     padcapture::ekAntiAliased},
};

struct TBigRow {
    QImage Picture;
    TPicturePoint First, Last;
};

// A 24-bit 16000 x 12000 capture, as the bitmap reader gives it, with the row drawn near its
// bottom left (only the row's strip is drawn, then placed).
TBigRow BigRow(const TRowCase &ACase) {
    const QPoint Corner(400, 10500);
    rowcapture::TScan Scan;
    Scan.AcrossPixelsPerInch = Scan.DownPixelsPerInch = ACase.PixelsPerInch;
    Scan.Degrees = ACase.Degrees;
    Scan.Edges = ACase.Edges;
    Scan.OriginColumn = 200.3;
    Scan.OriginRow = 200.6;
    Scan.Width = 15400;
    Scan.Height = 800;
    const auto Pads =
        rowcapture::PadRow(0, 0, ACase.Pitch, ACase.Pads, ACase.Diameter, ACase.Diameter * 0.4);
    const padcapture::TCapture Drawn = rowcapture::DrawPads(Pads, Scan);
    TBigRow Row;
    Row.Picture = QImage(16000, 12000, QImage::Format_RGB888);
    Row.Picture.fill(QColor(QRgb(Scan.Board)));
    const QImage Strip(reinterpret_cast<const uchar *>(Drawn.Pixels.data()), Drawn.Width,
                       Drawn.Height, Drawn.Width * 4, QImage::Format_RGB32);
    QPainter(&Row.Picture).drawImage(Corner, Strip);
    const auto First = rowcapture::PixelOf(0, 0, Scan);
    const auto Last = rowcapture::PixelOf((ACase.Pads - 1) * ACase.Pitch, 0, Scan);
    // Clicks a pixel or so off the centres.
    Row.First = {std::round(Corner.x() + First.Column + 1), std::round(Corner.y() + First.Row - 1)};
    Row.Last = {std::round(Corner.x() + Last.Column - 1), std::round(Corner.y() + Last.Row + 1)};
    return Row;
}

const TBigRow &Row(std::int64_t AIndex) {
    static const TBigRow Rows[] = {BigRow(Cases[0]), BigRow(Cases[1]), BigRow(Cases[2])};
    return Rows[AIndex];
}

void BM_FitRow(benchmark::State &AState) {
    const TBigRow &Big = Row(AState.range(0));
    AState.SetLabel(Cases[AState.range(0)].Name);
    for (auto _ : AState) {
        const auto Fit = FitRowInPicture(Big.Picture, Big.First, Big.Last);
        if (!Fit)
            AState.SkipWithError("no row found");
        benchmark::DoNotOptimize(Fit);
    }
}
BENCHMARK(BM_FitRow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The peer: snapping the click on the row's first pad, as the second click already does.
void BM_SnapFirstPad(benchmark::State &AState) {
    const TBigRow &Big = Row(AState.range(0));
    AState.SetLabel(Cases[AState.range(0)].Name);
    const QPoint Click(int(Big.First.Column), int(Big.First.Row));
    for (auto _ : AState)
        benchmark::DoNotOptimize(SnapToFeature(Big.Picture, Click, 1000));
}
BENCHMARK(BM_SnapFirstPad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Row(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
