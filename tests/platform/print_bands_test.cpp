// SPDX-License-Identifier: MIT
// Large prints draw their page in bands: the page looks exactly as one picture drawn whole, and a
// Cancel stops the print within the band under way, delivering nothing.
#include "tests/platform/band_cancel.h"
#include "tests/platform/print_error.h"
#include "tests/platform/print_output_check.h"
#include "tests/platform/test_application.h"

#include "core/calibration.h"
#include "core/printing.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/print_bitmap.h"
#include "platform/printing/printed_picture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

class TQtEnvironment : public testing::Environment {
public:
    void SetUp() override { TestApplication(); }
};

const auto *const QtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);

// One band, however large the picture.
constexpr std::int64_t WholePicture = std::numeric_limits<std::int64_t>::max();

class PrintInBands : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FWorkDir.isValid());
        Device().setOutputFormat(QPrinter::PdfFormat);
        Device().setOutputFileName(OutputFile());
    }
    void TearDown() override { SetPrintBandSeam(0, {}); }
    QPrinter &Device() { return FDialog.Printer().Device(); }
    QString OutputFile() const { return FWorkDir.filePath("print.pdf"); }
    void UseOptions(const TPrintOptions &AOptions) {
        FDialog.SetPrintOptionsStore([AOptions](const QString &) { return AOptions; },
                                     [](const QString &, const TPrintOptions &) { return true; });
    }
    // Prints APicture in bands of ABandBytes; gives the number of bands drawn.
    int Print(const QImage &APicture, std::int32_t APrinterDpi,
              const TBitmapResolution &AResolution, std::int64_t ABandBytes) {
        int Bands = 0;
        SetPrintBandSeam(ABandBytes, [&Bands](int, int) { ++Bands; });
        FDialog.setNextAnswer(QDialog::Accepted);
        PrintBitmap(FDialog, APicture, APrinterDpi, AResolution);
        SetPrintBandSeam(0, {});
        return Bands;
    }
    QStringList FilesIn(const QString &AFolder) const {
        return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
    }

    QTemporaryDir FWorkDir;
    TPrinterSetupDialog FDialog;
};

// The top left of the page rendered at ADpi by Ghostscript, as a printer's driver would, in
// colour or on its 1-bit device: large enough to hold every print here.
QImage RenderedCorner(const QString &APdf, std::int32_t ADpi, bool AMono, const QString &AWorkDir) {
    const QString File = QDir(AWorkDir).filePath("corner.png");
    RunProgram("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                      AMono ? "-sDEVICE=pngmono" : "-sDEVICE=png16m", "-r" + QString::number(ADpi),
                      "-o", File, APdf});
    QImageReader::setAllocationLimit(0);
    const QImage Page = QImage(File).copy(0, 0, 2000, 2000).convertToFormat(QImage::Format_RGB32);
    QFile::remove(File);
    return Page;
}

// How two renderings of a page differ.
struct TDifference {
    int Dots = 0;
    int MostInARow = 0, MostInAColumn = 0;
    // Dots whose colour the other rendering shows nowhere within three dots of them.
    int Unlike = 0;
    // Dots that show the paper where the other rendering shows none within one dot of them: a
    // pinhole between two bands.
    int Pinholes = 0;
};

TDifference Difference(const QImage &AExpected, const QImage &AGot) {
    TDifference Result;
    if (AExpected.size() != AGot.size()) {
        Result.Dots = -1;
        return Result;
    }
    std::vector<int> InColumn(std::size_t(AGot.width()));
    for (int Y = 0; Y < AGot.height(); ++Y) {
        int InRow = 0;
        for (int X = 0; X < AGot.width(); ++X) {
            const QRgb Got = AGot.pixel(X, Y);
            if (Got == AExpected.pixel(X, Y))
                continue;
            ++Result.Dots;
            Result.MostInARow = std::max(Result.MostInARow, ++InRow);
            Result.MostInAColumn = std::max(Result.MostInAColumn, ++InColumn[std::size_t(X)]);
            bool Near = false;
            for (int DY = -3; DY <= 3 && !Near; ++DY)
                for (int DX = -3; DX <= 3 && !Near; ++DX)
                    Near =
                        AExpected.valid(X + DX, Y + DY) && AExpected.pixel(X + DX, Y + DY) == Got;
            Result.Unlike += Near ? 0 : 1;
            bool PaperNear = false;
            for (int DY = -1; DY <= 1; ++DY)
                for (int DX = -1; DX <= 1; ++DX)
                    PaperNear =
                        PaperNear || (AExpected.valid(X + DX, Y + DY) &&
                                      AExpected.pixel(X + DX, Y + DY) == qRgb(255, 255, 255));
            Result.Pinholes += Got == qRgb(255, 255, 255) && !PaperNear ? 1 : 0;
        }
    }
    return Result;
}

struct TBandCase {
    const char *Name;
    TPictureKind Kind;
    int Width, Height;
    std::int32_t PrinterDpi, BitmapDpi;
    double TurnDegrees;
    TPrintOptions Options;
    std::int64_t BandBytes; // bands whose rows do not divide the picture's height
    bool Artwork = false;   // the artwork board printed as artwork, not the test picture
};

void PrintTo(const TBandCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class PrintInBandsCases : public PrintInBands, public testing::WithParamInterface<TBandCase> {};

// Rendered at the printer's resolution as a printer's driver would, by Ghostscript in colour
// and on its 1-bit device, the page drawn in bands is the page drawn as one picture: dot for dot
// where the picture is square to the page. A turned picture's bands are placed by coordinates
// that the renderer rounds (Ghostscript to 1/256 of a dot) from another origin than the whole
// picture's, so a dot whose centre lies that close to the edge between two picture pixels may
// take the other one: at most one dot in 500, never a line along a seam (a line would be hundreds
// of dots), and in colour always a colour the one picture shows within three dots. (Poppler is
// no judge here: it shares out each image's rows among the dots by itself and smooths pictures
// enlarged less than four times, though the PDF asks for no smoothing.)
TEST_P(PrintInBandsCases, PrintTheSamePageAsOnePicture) {
    const TBandCase &Case = GetParam();
    const QImage Picture =
        Case.Artwork ? MakeArtworkBoard() : MakeTestPicture(Case.Width, Case.Height, Case.Kind);
    ASSERT_EQ(Picture.size(), QSize(Case.Width, Case.Height));
    TBitmapResolution Resolution(Case.BitmapDpi);
    Resolution.TurnDegrees = Case.TurnDegrees;
    UseOptions(Case.Options);
    if (Case.Artwork)
        FDialog.SetArtwork(&Picture, {ArtworkCopper}, QString(), {});

    ASSERT_EQ(Print(Picture, Case.PrinterDpi, Resolution, WholePicture), 1);
    const std::vector<QTransform> WholePlaced = DrawnImageTransforms(OutputFile());
    ASSERT_EQ(WholePlaced.size(), 1u);
    std::vector<QImage> Whole;
    for (const bool Mono : {false, true})
        Whole.push_back(RenderedCorner(OutputFile(), Case.PrinterDpi, Mono, FWorkDir.path()));
    EXPECT_GE(Print(Picture, Case.PrinterDpi, Resolution, Case.BandBytes), 5);
    // The bands, read from the PDF, make up the one picture's place on the page.
    const std::vector<QTransform> Placed = DrawnImageTransforms(OutputFile());
    ASSERT_EQ(Placed.size(), 1u);
    for (const QPointF Corner : {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}) {
        const QPointF Offset = Placed[0].map(Corner) - WholePlaced[0].map(Corner);
        EXPECT_LT(std::hypot(Offset.x(), Offset.y()), 1e-3);
    }
    for (const bool Mono : {false, true}) {
        SCOPED_TRACE(Mono ? "in 1 bit" : "in colour");
        const QImage &Expected = Whole[Mono ? 1 : 0];
        ASSERT_FALSE(Expected.isNull());
        ASSERT_NE(DarkBoundingBox(Expected.convertToFormat(QImage::Format_Grayscale8)), QRect())
            << "nothing printed";
        const TDifference Found = Difference(
            Expected, RenderedCorner(OutputFile(), Case.PrinterDpi, Mono, FWorkDir.path()));
        if (Case.TurnDegrees == 0) {
            EXPECT_EQ(Found.Dots, 0);
            continue;
        }
        const int Dots = int(std::lround(double(Case.Width) * Case.Height * Case.PrinterDpi *
                                         Case.PrinterDpi / Case.BitmapDpi / Case.BitmapDpi));
        EXPECT_LE(Found.Dots, Dots / 500) << Dots;
        EXPECT_LE(Found.MostInARow, 8);
        EXPECT_LE(Found.MostInAColumn, 8);
        EXPECT_EQ(Found.Pinholes, 0);
        if (!Mono) {
            EXPECT_EQ(Found.Unlike, 0);
        }
    }
}

TPrintOptions Options(bool AMirror, bool ANegative) {
    TPrintOptions Result;
    Result.Mirror = AMirror;
    Result.Negative = ANegative;
    return Result;
}

TPrintOptions ArtworkOptions(bool AMirror) {
    TPrintOptions Result = Options(AMirror, false);
    Result.Artwork = true;
    return Result;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintInBandsCases,
    testing::Values(
        // 2.36 device pixels a picture pixel: band edges fall between device pixels.
        TBandCase{"RgbAt254", TPictureKind::Rgb24, 301, 217, 600, 254, 0, {}, 301 * 4 * 13},
        TBandCase{"RgbMirroredNegative", TPictureKind::Rgb24, 301, 217, 600, 254, 0,
                  Options(true, true), 301 * 4 * 11},
        TBandCase{"Indexed8NegativeAt127", TPictureKind::Indexed8, 257, 199, 600, 127, 0,
                  Options(false, true), 257 * 4 * 7},
        TBandCase{"OneBitMirroredNegative", TPictureKind::OneBit, 333, 211, 600, 173, 0,
                  Options(true, true), 333 * 9 / 8},
        TBandCase{"RgbCorrectedAt101", TPictureKind::Rgb24, 203, 151, 600, 101, 0,
                  TPrintOptions{false, false, 990000, 1010000}, 203 * 4 * 9},
        TBandCase{"RgbTurned", TPictureKind::Rgb24, 301, 217, 600, 254, 1.7, {}, 301 * 4 * 13},
        TBandCase{"OneBitTurnedMirrored", TPictureKind::OneBitBlackFirst, 333, 211, 600, 173, -2.3,
                  Options(true, false), 333 * 10 / 8},
        TBandCase{"RgbTurnedCorrectedAt101", TPictureKind::Rgb24, 203, 151, 600, 101, 0.9,
                  TPrintOptions{false, true, 990000, 1010000}, 203 * 4 * 9},
        // 600 dots across, one byte each as the artwork is worked out.
        TBandCase{"ArtworkTurnedMirrored", TPictureKind::Rgb24, 1003, 602, 600, 1003, 1.3,
                  ArtworkOptions(true), 600 * 23, true}),
    [](const testing::TestParamInfo<TBandCase> &AInfo) { return AInfo.param.Name; });

struct TCancelCase {
    const char *Name;
    bool Artwork;
    std::int64_t BandBytes; // some thirty bands or more
};

void PrintTo(const TCancelCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

class CancelInBands : public PrintInBands, public testing::WithParamInterface<TCancelCase> {};

// Cancel pressed while the second of many bands is drawn: that band is the last, and the earlier
// PDF of that name stays as it was, with nothing left beside it. Run on one CPU too (CMakeLists).
TEST_P(CancelInBands, StopsWithinTheBandUnderWay) {
    {
        QFile Existing(OutputFile());
        ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
        Existing.write("an earlier print");
    }
    QImage Picture;
    std::int32_t BitmapDpi = 300;
    if (GetParam().Artwork) {
        Picture = MakeArtworkBoard();
        BitmapDpi = 1003;
        TPrintOptions Artwork;
        Artwork.Artwork = true;
        UseOptions(Artwork);
        FDialog.SetArtwork(&Picture, {ArtworkCopper}, QString(), {});
    } else {
        Picture = MakeTestPicture(1200, 900, TPictureKind::Rgb24);
    }
    const TCancelInBand Cancel(GetParam().BandBytes, 1);
    FDialog.setNextAnswer(QDialog::Accepted);
    PrintBitmap(FDialog, Picture, 600, BitmapDpi);
    EXPECT_FALSE(TJobRunner::Running());
    ASSERT_TRUE(Cancel.Clicked()) << "no band waited for Cancel";
    EXPECT_EQ(Cancel.BandsBegunAfterCancel(), 0);
    EXPECT_EQ(Cancel.BandsBegun(), 2);
    EXPECT_EQ(FilesIn(FWorkDir.path()), QStringList{"print.pdf"});
    QFile Existing(OutputFile());
    ASSERT_TRUE(Existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(Existing.readAll(), "an earlier print");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CancelInBands,
                         testing::Values(TCancelCase{"Colour", false, 64 * 1024},
                                         TCancelCase{"Artwork", true, 8 * 1024}),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

} // namespace
