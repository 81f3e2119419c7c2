// SPDX-License-Identifier: MIT
// Prints, per way of drawing edges, how often a snapped calibration lies outside its stated
// two standard deviations, and the stated spread beside the observed one:
//   snap_coverage [pairs] [seed]
#include "tools/snap_coverage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

using namespace padcapture;

namespace {

// Through Qt's JPEG plug-in and back.
TCapture Jpeg(const TCapture &ACapture, int AQuality) {
    // The QImage reads the capture's pixels in place, four bytes a pixel with no row padding, so
    // it is used only while ACapture lives and is never written to.
    QImage Image(reinterpret_cast<const uchar *>(ACapture.Pixels.data()), ACapture.Width,
                 ACapture.Height, ACapture.Width * 4, QImage::Format_RGB32);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "JPEG", AQuality);
    // The decoder may return another format; converting to RGB32 makes every scan line a run of
    // 32-bit pixels laid out like the capture's own.
    const QImage Back = QImage::fromData(Bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
    TCapture Result{Back.width(), Back.height(), {}};
    // Rows are copied one scan line at a time through constScanLine rather than as one block, so
    // the result does not depend on how the image lays out its rows.
    for (int Y = 0; Y < Back.height(); ++Y) {
        const auto *Line = reinterpret_cast<const std::uint32_t *>(Back.constScanLine(Y));
        Result.Pixels.insert(Result.Pixels.end(), Line, Line + Back.width());
    }
    return Result;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication Application(argc, argv);
    // Without arguments this runs 400 pairs with seed 29; atoi and atol give 0 for text that is
    // not a number.
    const int Pairs = argc > 1 ? std::atoi(argv[1]) : 400;
    const auto Seed = static_cast<std::uint32_t>(argc > 2 ? std::atol(argv[2]) : 29);
    std::printf("%s", CoverageHeader().c_str());
    // One printed row per edge kind, then two more rows that pass each anti-aliased capture
    // through JPEG at qualities 85 and 95.
    for (const TEdgeKind Edges : AllEdgeKinds)
        std::printf("%s",
                    CoverageRow(EdgeKindName(Edges), MeasureCoverage(Edges, Pairs, Seed)).c_str());
    for (const int Quality : {85, 95})
        std::printf("%s", CoverageRow("area anti-aliased, JPEG " + std::to_string(Quality),
                                      MeasureCoverage(ekAntiAliased, Pairs, Seed,
                                                      [Quality](const TCapture &ACapture) {
                                                          // Quality is captured by value, so each lambda keeps
                                                          // the quality of its own loop pass.
                                                          return Jpeg(ACapture, Quality);
                                                      }))
                              .c_str());
    return 0;
}
