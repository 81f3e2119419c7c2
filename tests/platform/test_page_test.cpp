// SPDX-License-Identifier: MIT
#include "tests/platform/print_output_check.h"
#include "tests/platform/test_application.h"

#include "core/print_options.h"
#include "platform/printing/test_page.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TPageCase {
    const char *Name;
    std::int32_t Dpi, XScale, YScale;
};

void PrintTo(const TPageCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class TestPage : public testing::TestWithParam<TPageCase> {
protected:
    TestPage() { TestApplication(); }
};

// Drawn into a PDF at the case's resolution and rendered at that resolution again, the two lines
// measure 150 and 200 mm times the correction, from 10 mm right of and below the printable
// corner, within one device pixel.
TEST_P(TestPage, LinesMeasureTrueInThePdf) {
    const TPageCase &Case = GetParam();
    QTemporaryDir WorkDir;
    ASSERT_TRUE(WorkDir.isValid());
    const QString Pdf = WorkDir.filePath("test-page.pdf");
    QPoint Corner; // of the printable area, in points as the PDF places it
    {
        QPdfWriter Writer(Pdf);
        Writer.setResolution(Case.Dpi);
        Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(6, 8, 6, 6), QPageLayout::Millimeter));
        Corner = Writer.pageLayout().paintRectPoints().topLeft();
        QPainter Painter(&Writer);
        DrawTestPage(Painter, Case.Dpi, "TavrelPdf", Case.XScale, Case.YScale);
    }
    const QImage Page = RenderedPage(Pdf, Case.Dpi, WorkDir.path());
    ASSERT_FALSE(Page.isNull());

    const double PixelsPerMm = Case.Dpi / 25.4;
    const TRun Across = LongestRun(Page, false), Along = LongestRun(Page, true);
    EXPECT_NEAR(Across.Start, Corner.x() * Case.Dpi / 72.0 + 10 * PixelsPerMm, 1);
    EXPECT_NEAR(Across.Length, 150 * PixelsPerMm * Case.XScale / 1e6, 1);
    EXPECT_NEAR(Along.Start, Corner.y() * Case.Dpi / 72.0 + 10 * PixelsPerMm, 1);
    EXPECT_NEAR(Along.Length, 200 * PixelsPerMm * Case.YScale / 1e6, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestPage,
    testing::Values(TPageCase{"NoCorrectionAt300", 300, NoCorrection, NoCorrection},
                    TPageCase{"CorrectedAt600", 600, 990000, 1012500},
                    TPageCase{"EdgesOfTheRangeAt254", 254, MaxCorrection, MinCorrection}),
    [](const testing::TestParamInfo<TPageCase> &AInfo) { return AInfo.param.Name; });

} // namespace

namespace {

// The ladder: on each row of corrections, three lines of each width, every line its width plus
// two dots a step of correction, none where a correction takes all of it away, and the three
// joined where the gaps between them close.
TEST(TestPageLadder, EachRowWidensItsLinesByWholeDots) {
    TestApplication();
    constexpr int Dpi = 600;
    QImage Page(5000, 5000, QImage::Format_Grayscale8);
    Page.fill(Qt::white);
    {
        QPainter Painter(&Page);
        DrawTestPage(Painter, Dpi, "TavrelPdf", NoCorrection, NoCorrection);
    }
    const double PixelsPerMm = Dpi / 25.4;
    for (int Dots = MinWidthDots; Dots <= MaxWidthDots; ++Dots) {
        // The middle of the row's lines, 10 mm from the corner as everything on the page.
        const int Y = int((10 + 110 + 6 + (Dots - MinWidthDots) * 9 + 3) * PixelsPerMm);
        std::vector<int> Runs;
        int Run = 0;
        for (int X = int((10 + 48) * PixelsPerMm); X < int((10 + 150) * PixelsPerMm); ++X) {
            if (qGray(Page.pixel(X, Y)) < 128) {
                ++Run;
            } else if (Run > 0) {
                Runs.push_back(Run);
                Run = 0;
            }
        }
        std::vector<int> Expected;
        for (int WidthUm : LadderLineWidthsUm)
            if (const int Width = LadderLineDots(WidthUm, Dpi, Dots)) {
                const int Pitch = 2 * LadderLineDots(WidthUm, Dpi, 0);
                if (Width < Pitch)
                    Expected.insert(Expected.end(), 3, Width);
                else
                    Expected.push_back(2 * Pitch + Width);
            }
        EXPECT_EQ(Runs, Expected) << Dots << " dots";
    }
}

} // namespace
