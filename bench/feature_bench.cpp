// SPDX-License-Identifier: MIT
// Snapping a click to the feature under it on a 16000 x 12000 capture, and the loupe following
// the pointer, beside their floor in the same run: copying and converting the region the snap
// reads, and painting the loupe's magnified pixels without looking for a feature.
//   feature_bench [Google Benchmark options]
#include "platform/marking/feature_snap.h"
#include "platform/marking/loupe.h"
#include "tools/pad_capture.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace padcapture;

namespace {

constexpr double Resolution = 163.7;
constexpr int VisibleWidth = 1000; // a picture area 1000 pixels wide: features up to 250
constexpr std::uint32_t Board = 0x1b5e20, Copper = 0xd4a017;

// A 24-bit 16000 x 12000 capture, as the bitmap reader gives it: open board with a tile of pads,
// tracks, a pour and text drawn anti-aliased at 163.7 pixels per inch near its far corner.
struct TBigCapture {
    QImage Picture;
    QPoint Pad, OpenBoard, Pour, Track;
};

const TBigCapture &BigCapture() {
    static const TBigCapture Capture = [] {
        TScene Tile{3000, 3000, Board, {}};
        auto Add = [&](const std::vector<TShape> &AShapes) {
            Tile.Shapes.insert(Tile.Shapes.end(), AShapes.begin(), AShapes.end());
        };
        Add({{skStroke, 500, 500, 20, 20, 2500, 500, Copper}});
        Add(Pad({skDisc, 1500, 500, 70, 70, 0, 0, Copper}, 35, Board));
        Add({{skBox, 1500, 2000, 2000, 1000, 0, 0, Copper}});
        Add(Text("TAVREL 0 1 8", 200, 1000, 80, 10, 0xf0f0f0));
        const TCapture Drawn = Draw(Tile, Resolution, ekAntiAliased);
        TBigCapture Big;
        Big.Picture = QImage(16000, 12000, QImage::Format_RGB888);
        Big.Picture.fill(QColor(Board));
        const QPoint Corner(16000 - Drawn.Width - 10, 12000 - Drawn.Height - 10);
        {
            QImage TileImage(reinterpret_cast<const uchar *>(Drawn.Pixels.data()), Drawn.Width,
                             Drawn.Height, Drawn.Width * 4, QImage::Format_RGB32);
            QPainter Painter(&Big.Picture);
            Painter.drawImage(Corner, TileImage);
        }
        auto At = [&](double AX, double AY) {
            return Corner + QPoint(static_cast<int>(std::lround(ColumnOf(AX, Resolution))),
                                   static_cast<int>(std::lround(ColumnOf(AY, Resolution))));
        };
        Big.Pad = At(1525, 500);
        Big.OpenBoard = At(1500, 1500);
        Big.Pour = At(1500, 2000);
        Big.Track = At(1000, 500);
        return Big;
    }();
    return Capture;
}

QPoint Where(int AKind) {
    const TBigCapture &Big = BigCapture();
    switch (AKind) {
    case 0:
        return Big.Pad;
    case 1:
        return Big.OpenBoard;
    case 2:
        return Big.Pour;
    default:
        return Big.Track;
    }
}
const char *const KindNames[] = {"pad", "open board", "pour", "long track"};

void BM_Snap(benchmark::State &AState) {
    const QImage &Picture = BigCapture().Picture;
    const QPoint Click = Where(static_cast<int>(AState.range(0)));
    AState.SetLabel(KindNames[AState.range(0)]);
    for (auto _ : AState)
        benchmark::DoNotOptimize(SnapToFeature(Picture, Click, VisibleWidth));
}
BENCHMARK(BM_Snap)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The floor: reading the same region as the snap does.
void BM_ReadRegion(benchmark::State &AState) {
    const QImage &Picture = BigCapture().Picture;
    const QPoint Click = BigCapture().OpenBoard;
    const int Bound = FeatureSizeBound(VisibleWidth);
    const TPixelBox Box =
        SnapRegionAround(Click.x(), Click.y(), Picture.width(), Picture.height(), Bound);
    for (auto _ : AState)
        benchmark::DoNotOptimize(Picture.copy(Box.Left, Box.Top, Box.Width, Box.Height)
                                     .convertToFormat(QImage::Format_RGB32));
}
BENCHMARK(BM_ReadRegion)->Unit(benchmark::kMillisecond);

// The loupe following the pointer: looking for the feature, then painting itself at once.
void BM_LoupeFollow(benchmark::State &AState) {
    const QImage &Picture = BigCapture().Picture;
    const QPoint Pixel = Where(static_cast<int>(AState.range(0)));
    AState.SetLabel(KindNames[AState.range(0)]);
    QWidget Window;
    Window.resize(1000, 700);
    TLoupe Loupe(&Window);
    Window.show();
    for (auto _ : AState) {
        Loupe.Follow(Picture, Pixel, QPoint(500, 350), VisibleWidth);
        Loupe.repaint();
    }
}
BENCHMARK(BM_LoupeFollow)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The floor: painting the same magnified pixels in a widget of the loupe's size.
void BM_PaintMagnified(benchmark::State &AState) {
    const QImage &Picture = BigCapture().Picture;
    const QPoint Pixel = BigCapture().Pad;
    class TPlain : public QWidget {
    public:
        QImage View;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter Painter(this);
            Painter.drawImage(rect(), View);
        }
    };
    QWidget Window;
    Window.resize(1000, 700);
    TPlain Plain;
    Plain.setParent(&Window);
    Plain.resize(TLoupe::MinSpan * TLoupe::Zoom, TLoupe::MinSpan * TLoupe::Zoom);
    Window.show();
    for (auto _ : AState) {
        Plain.View = Picture.copy(Pixel.x() - TLoupe::MinSpan / 2, Pixel.y() - TLoupe::MinSpan / 2,
                                  TLoupe::MinSpan, TLoupe::MinSpan);
        Plain.repaint();
    }
}
BENCHMARK(BM_PaintMagnified)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QApplication Application(argc, argv);
    benchmark::Initialize(&argc, argv);
    BigCapture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
