// SPDX-License-Identifier: MIT
#pragma once

#include "core/print_options.h"

#include <QImage>
#include <QPageLayout>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <vector>

enum class TPictureKind { Rgb24, Indexed8, OneBit, OneBitBlackFirst };

// A picture of noise in a black frame, so a resampled copy cannot match it and its printed
// bounding box is its printed size. OneBit has the colour table white, black; OneBitBlackFirst
// black, white.
QImage MakeTestPicture(int AWidth, int AHeight, TPictureKind AKind);

// The PDF holds APicture pixel for pixel, not JPEG: one image, or bands of its rows top to bottom,
// each going on from the last one's end or from its last row.
void ExpectEmbeddedPictureIdentical(const QString &APdf, const QImage &APicture,
                                    const QString &AWorkDir);

// Rendered at ADpi, the non-white pixels of the page fill exactly AExpected (device pixels of
// the page, counting from the paper's corner), within one pixel on each side.
void ExpectPictureBoundingBox(const QString &APdf, std::int32_t ADpi, const QRect &AExpected,
                              const QString &AWorkDir);

// Where a print rectangle lands on the paper: moved by the printable area's corner and, as on
// the page, put in order and clipped to the printable area.
QRect ExpectedOnPaper(std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight,
                      std::int32_t ABottom, const QRect &APrintableArea);

// The whole check of one print: the PDF holds APicture losslessly, and it lies in the print
// rectangle of APrinterDpi / ABitmapDpi, measured from the printable area of ALayout's page.
void ExpectTrueScalePrint(const QString &APdf, const QImage &APicture, std::int32_t APrinterDpi,
                          std::int32_t ABitmapDpi, const QPageLayout &ALayout,
                          const QString &AWorkDir);

// Rendered at ADpi, the picture's box on the paper (device pixels from the paper's corner) shows
// AExpected: at the middle of each of its pixels' places, that pixel's colour. Its pixels must be
// several device pixels wide.
void ExpectRenderedPicture(const QString &APdf, std::int32_t ADpi, const QRect &AOnPaper,
                           const QImage &AExpected, const QString &AWorkDir);

// The smallest rectangle holding every pixel of APage darker than near-white; empty for none.
QRect DarkBoundingBox(const QImage &APage);

// The whole page rendered at ADpi in grey, without smoothing.
QImage RenderedPage(const QString &APdf, std::int32_t ADpi, const QString &AWorkDir);

// The longest run of dark pixels in any row (or column) of APage: where it starts and how long.
struct TRun {
    int Start = 0, Length = 0;
};
TRun LongestRun(const QImage &APage, bool AInColumns);

// The whole check of a print with options: the picture's box is ABox, in device pixels at
// APrinterDpi from the printable corner of ALayout (left and right swapped for a mirror), worked
// out by the caller; it shows the picture reversed for a mirror and with its colours inverted
// for a negative; a 1-bit picture stays 1 bit deep in the PDF.
void ExpectPrintWithOptions(const QString &APdf, const QImage &APicture, const TPrintRect &ABox,
                            std::int32_t APrinterDpi, const TPrintOptions &AOptions,
                            const QPageLayout &ALayout, const QString &AWorkDir);

// The size in points of every image the PDF's pages draw, from the transformation in force at
// each image (the "cm" operators of the content streams): the image's printed size, exactly.
std::vector<QSizeF> DrawnImageSizes(const QString &APdf);
// The transformation in force at every image the PDF's pages draw, from its unit square to the
// page's points (y up); a picture drawn in bands of rows is one image.
std::vector<QTransform> DrawnImageTransforms(const QString &APdf);

// Runs a program, failing the test when it does not exit with status 0; returns its stdout.
QString RunProgram(const QString &AProgram, const QStringList &AArguments);

// A board capture for artwork: anti-aliased at 1003 pixels per inch, copper pads with black
// holes, tracks and a row of twelve 0.25 mm bars (ArtworkBarsMils) on a dark board, and
// silkscreen text; ArtworkCopper is its one copper colour.
inline constexpr std::uint32_t ArtworkCopper = 0xc87533;
QImage MakeArtworkBoard();
// The bars' top and bottom and the first bar's left edge, in mils of the board.
struct TArtworkBars {
    double Top, Bottom, Left;
};
TArtworkBars ArtworkBarsMils();

// The page rendered at ADpi by Ghostscript's 1-bit device, as a laser's driver would: true for
// black.
std::vector<std::vector<bool>> RenderedMono(const QString &APdf, std::int32_t ADpi,
                                            const QString &AWorkDir);

// The artwork print of APicture in ABox (device pixels from the paper's corner, left and right
// swapped for a mirror): every device pixel wholly on copper is black, wholly on other colours
// white (swapped for a negative), and no dot stands alone. Every image in the PDF is 1 bit deep
// at ADpi.
void ExpectArtworkPage(const QString &APdf, const QImage &APicture, const TColours &ACopper,
                       const TPrintRect &ABox, std::int32_t ADpi, bool ANegative,
                       const QString &AWorkDir);

// The lengths of the black runs along the middle rows of the bars, per row, left to right.
std::vector<std::vector<int>> ArtworkBarRuns(const QString &APdf, const TPrintRect &ABox,
                                             std::int32_t ADpi, const QString &AWorkDir);
