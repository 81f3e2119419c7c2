// SPDX-License-Identifier: MIT
#include "tests/platform/print_output_check.h"

#include "core/printing.h"
#include "tools/pad_capture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStringList>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Scrambles a 32-bit value with xor-shifts and multiplications so that neighbouring inputs give
// unrelated outputs; MakeTestPicture feeds it each pixel's position, so the same size and kind
// give the same picture on every run.
std::uint32_t Mix(std::uint32_t AValue) {
    AValue ^= AValue >> 16;
    AValue *= 0x7feb352dU;
    AValue ^= AValue >> 15;
    AValue *= 0x846ca68bU;
    return AValue ^ (AValue >> 16);
}

// A stream's data inflated, or as it is when it is not zlib data.
QByteArray Inflated(const QByteArray &AData) {
    // zlib decides the result: data without a zlib header makes inflate fail at once, and any
    // status other than Z_OK ends the loop, so only a stream that reaches Z_STREAM_END comes back
    // inflated and everything else comes back unchanged.
    z_stream Stream{};
    if (inflateInit(&Stream) != Z_OK)
        return AData;
    QByteArray Result;
    char Buffer[65536];
    Stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.data()));
    Stream.avail_in = uInt(AData.size());
    int Status = Z_OK;
    // Each pass offers the whole 64 KiB buffer again and appends only what inflate wrote, found
    // from how much of avail_out is left; truncated input stops the loop with Z_BUF_ERROR and so
    // also gives back AData.
    while (Status == Z_OK) {
        Stream.next_out = reinterpret_cast<Bytef *>(Buffer);
        Stream.avail_out = sizeof Buffer;
        Status = inflate(&Stream, Z_NO_FLUSH);
        Result.append(Buffer, qsizetype(sizeof Buffer - Stream.avail_out));
    }
    // zlib's state is freed on every path once inflateInit has succeeded.
    inflateEnd(&Stream);
    return Status == Z_STREAM_END ? Result : AData;
}

} // namespace

std::vector<QSizeF> DrawnImageSizes(const QString &APdf) {
    std::vector<QSizeF> Sizes;
    // The lengths of the unit square's sides as drawn, whatever way the image is turned.
    for (const QTransform &Transform : DrawnImageTransforms(APdf)) {
        const QPointF Origin = Transform.map(QPointF(0, 0));
        const QPointF Across = Transform.map(QPointF(1, 0)) - Origin;
        const QPointF Down = Transform.map(QPointF(0, 1)) - Origin;
        // Subtracting Origin removes the translation, and hypot drops a flip's sign:
        // QTransform(100, 0, 0, -80, 0, 80) gives 100 by 80 points.
        Sizes.emplace_back(std::hypot(Across.x(), Across.y()), std::hypot(Down.x(), Down.y()));
    }
    return Sizes;
}

// Scans the raw bytes for the "stream" keyword instead of parsing PDF objects, so every content
// stream, compressed or not, is searched; streams with no " Do" after inflating, such as image
// data, are passed over.
std::vector<QTransform> DrawnImageTransforms(const QString &APdf) {
    QFile File(APdf);
    // EXPECT, not ASSERT, because the function returns a value: an unreadable file leaves an empty
    // byte array and so no transforms.
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << APdf.toStdString();
    const QByteArray Pdf = File.readAll();
    std::vector<QTransform> Transforms;
    for (qsizetype Start = Pdf.indexOf("stream"); Start >= 0;
         Start = Pdf.indexOf("stream", Start + 1)) {
        // "endstream" also contains "stream"; the three bytes before a match tell the two apart,
        // and a match in the first three bytes cannot follow "end".
        if (Start >= 3 && Pdf.mid(Start - 3, 3) == "end")
            continue;
        qsizetype DataStart = Start + 6;
        // The keyword is followed by an end of line before the data: two bytes for CR LF,
        // otherwise one byte is skipped.
        DataStart += Pdf.mid(DataStart, 2) == "\r\n" ? 2 : 1;
        const qsizetype End = Pdf.indexOf("endstream", DataStart);
        // No "endstream" after this point means no later stream has an end either, so the scan
        // stops.
        if (End < 0)
            break;
        // Inflated hands uncompressed streams back as they are, so plain content streams are
        // tokenised too.
        const QByteArray Content = Inflated(Pdf.mid(DataStart, End - DataStart));
        if (!Content.contains(" Do"))
            continue;
        // The few operators that place an image: q, Q, cm and Do. Qt draws an image with two
        // cm, the picture's place and then its size in pixels: "W 0 0 -H 0 H cm /Im Do".
        QTransform Current, Placed;
        // Pixels takes the last cm's M[0] and M[5], which in Qt's image cm are the picture's width
        // and height in pixels.
        QSizeF Pixels;
        // Transforms saved by q; a Q with nothing saved is ignored and pops nothing.
        std::vector<QTransform> Saved;
        // Numbers seen since the last non-name token; an operator reads the ones it needs from the
        // end.
        std::vector<double> Operands;
        // The picture drawn so far in bands of rows: the place of its first band, its width and
        // the rows placed.
        std::optional<QTransform> Picture;
        double PictureWidth = 0, PictureRows = 0;
        // Pushes the gathered bands as one transform, as if the whole picture had been drawn with
        // one "W 0 0 -R 0 R cm" in the first band's place: two 100-wide bands of 50 and 30 rows
        // that go on from each other give QTransform(100, 0, 0, -80, 0, 80) times that place. The
        // reset makes each picture pushed once only.
        const auto EndPicture = [&] {
            if (Picture)
                Transforms.push_back(QTransform(PictureWidth, 0, 0, -PictureRows, 0, PictureRows) *
                                     *Picture);
            Picture.reset();
        };
        // simplified() turns newlines and runs of white space into single spaces, so splitting on
        // ' ' gives one token per operand or operator.
        for (const QByteArray &Token : Content.simplified().split(' ')) {
            bool Number = false;
            const double Value = Token.toDouble(&Number);
            // Any token that parses as a double is an operand, negative and fractional ones
            // included.
            if (Number) {
                Operands.push_back(Value);
                continue;
            }
            // q saves the current transform for the matching Q, so an image inside its own q … Q
            // block sees only the cm operators made in that block.
            if (Token == "q")
                Saved.push_back(Current);
            else if (Token == "Q" && !Saved.empty()) {
                Current = Saved.back();
                Saved.pop_back();
            } else if (Token == "cm" && Operands.size() >= 6) {
                // The six numbers right before cm are used, counted from the end, so earlier
                // numbers left in Operands do not shift them.
                const double *M = &Operands[Operands.size() - 6];
                // Placed keeps the transform from before this cm; for Qt's second cm that is the
                // picture's place, and this cm's scale goes to Pixels. The new matrix multiplies
                // in front of Current, so it acts first, as a PDF cm does.
                Placed = Current;
                Pixels = QSizeF(M[0], M[5]);
                Current = QTransform(M[0], M[1], M[2], M[3], M[4], M[5]) * Current;
            } else if (Token == "Do") {
                // A band goes on from the rows placed so far, or from the last of them.
                const auto GoesOn = [&](double ARows) {
                    // In the first band's place the rows run downward from y 0, so a band that
                    // goes on starts at (0, ARows) there; its translation must match that point
                    // within 1e-3 points, and its width and linear part must equal the first
                    // band's exactly.
                    const QPointF Expected = Picture->map(QPointF(0, ARows));
                    return Pixels.width() == PictureWidth && Placed.m11() == Picture->m11() &&
                           Placed.m12() == Picture->m12() && Placed.m21() == Picture->m21() &&
                           Placed.m22() == Picture->m22() &&
                           std::abs(Placed.dx() - Expected.x()) < 1e-3 &&
                           std::abs(Placed.dy() - Expected.y()) < 1e-3;
                };
                // A band that starts right after the rows so far adds all its rows; one that
                // starts on the last row repeats it and adds one fewer. Example: 300 rows so far
                // and a 301-row band placed at row 299 make 600.
                if (Picture && GoesOn(PictureRows)) {
                    PictureRows += Pixels.height();
                } else if (Picture && GoesOn(PictureRows - 1)) {
                    PictureRows += Pixels.height() - 1;
                } else {
                    // Anything else, the first image included, closes the picture so far and
                    // starts a new one from this band.
                    EndPicture();
                    Picture = Placed;
                    PictureWidth = Pixels.width();
                    PictureRows = Pixels.height();
                }
            }
            // A name operand such as /Im leaves the gathered numbers alone; any other non-number
            // token, operator or not, empties them, so the next operator sees only its own
            // operands.
            if (!Token.startsWith('/'))
                Operands.clear();
        }
        // A stream's last picture is pushed when its tokens run out, so bands never join across
        // streams.
        EndPicture();
    }
    return Transforms;
}

// Every kind gets the same layout of a one-pixel frame around noise; only how a pixel's colour is
// stored differs by kind.
QImage MakeTestPicture(int AWidth, int AHeight, TPictureKind AKind) {
    const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255);
    QImage Picture;
    switch (AKind) {
    case TPictureKind::Rgb24:
        Picture = QImage(AWidth, AHeight, QImage::Format_RGB888);
        break;
    case TPictureKind::Indexed8:
        Picture = QImage(AWidth, AHeight, QImage::Format_Indexed8);
        Picture.setColorCount(256);
        for (int I = 0; I < 256; ++I) // never near white: every printed pixel counts
            Picture.setColor(I, I == 0 ? Black : qRgb(I % 200, (I * 7) % 200, (I * 13) % 200));
        break;
    case TPictureKind::OneBit:
        Picture = QImage(AWidth, AHeight, QImage::Format_Mono);
        Picture.setColorTable({White, Black});
        break;
    case TPictureKind::OneBitBlackFirst:
        Picture = QImage(AWidth, AHeight, QImage::Format_Mono);
        Picture.setColorTable({Black, White});
        break;
    }
    const uint Ink = AKind == TPictureKind::OneBit ? 1 : 0; // the black index of the 1-bit kinds
    for (int Y = 0; Y < AHeight; ++Y)
        for (int X = 0; X < AWidth; ++X) {
            // The black one-pixel frame makes the outermost printed pixels dark, so
            // DarkBoundingBox finds the picture's full extent even where the noise is light.
            const bool Frame = X == 0 || Y == 0 || X == AWidth - 1 || Y == AHeight - 1;
            // Y * 65599 + X gives each pixel its own seed; Rgb24 takes the three low bytes of the
            // result modulo 200, Indexed8 the result modulo 256, and the 1-bit kinds its lowest
            // bit as the index.
            const std::uint32_t Noise = Mix(std::uint32_t(Y) * 65599U + std::uint32_t(X));
            if (AKind == TPictureKind::Rgb24) // never near white, as above
                Picture.setPixel(
                    X, Y,
                    Frame ? Black : qRgb(Noise % 200, (Noise >> 8) % 200, (Noise >> 16) % 200));
            else if (AKind == TPictureKind::Indexed8)
                Picture.setPixel(X, Y, Frame ? 0 : Noise % 256);
            else
                Picture.setPixel(X, Y, Frame ? Ink : Noise & 1);
        }
    return Picture;
}

QString RunProgram(const QString &AProgram, const QStringList &AArguments) {
    QProcess Process;
    Process.start(AProgram, AArguments);
    // waitForFinished counts in milliseconds, so 120000 allows two minutes; a program still
    // running then, a crash and a non-zero exit code all fail the expectation.
    const bool Finished = Process.waitForFinished(120000);
    // EXPECT, not ASSERT: the caller still gets whatever stdout held, and the failure message
    // carries the command line, Qt's error string and the program's stderr.
    EXPECT_TRUE(Finished && Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0)
        << AProgram.toStdString() << " " << AArguments.join(' ').toStdString() << ": "
        << Process.errorString().toStdString() << "\n"
        << Process.readAllStandardError().toStdString();
    // stdout is decoded with the local 8-bit encoding.
    return QString::fromLocal8Bit(Process.readAllStandardOutput());
}

void ExpectEmbeddedPictureIdentical(const QString &APdf, const QImage &APicture,
                                    const QString &AWorkDir) {
    // page num type width height color comp bpc enc ...
    const QStringList Lines =
        RunProgram("pdfimages", {"-list", APdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    // pdfimages -list prints two header lines, dropped by mid(2), then one line per image, so an
    // empty list means the PDF holds no image.
    ASSERT_FALSE(Lines.isEmpty()) << "no image in " << APdf.toStdString();
    for (const QString &Line : Lines) {
        // simplified() collapses the column padding so the columns split on single spaces; at
        // least ten are needed to reach the interp column at index 9.
        const QStringList Columns = Line.simplified().split(' ');
        ASSERT_GE(Columns.size(), 10);
        EXPECT_EQ(Columns[2], "image");
        // A check on the encoding column rejects JPEG and other lossy encodings.
        EXPECT_EQ(Columns[8], "image") << "encoding (Flate is listed as image, JPEG as jpeg)";
        EXPECT_EQ(Columns[9], "no") << "interpolation";
        // A 1-bit picture must stay 1 bit per component in the PDF; every other kind is expected
        // at 8.
        EXPECT_EQ(Columns[7], APicture.depth() == 1 ? "1" : "8") << "bits per component";
    }

    // With -png each image is written as Prefix-NNN.png, numbered from 000 in list order, which
    // the loop below rebuilds.
    const QString Prefix = QDir(AWorkDir).filePath("embedded");
    RunProgram("pdfimages", {"-png", APdf, Prefix});
    // Both sides are compared as RGB32, so an indexed or 1-bit picture and its PNG extraction are
    // matched by colour, not by index.
    const QImage Want = APicture.convertToFormat(QImage::Format_RGB32);
    // Compares whole scanlines byte for byte, width times four bytes each; a band that would start
    // above the picture or run past its bottom cannot match.
    const auto SameRows = [&](const QImage &ABand, int AFirst) {
        if (AFirst < 0 || AFirst + ABand.height() > Want.height())
            return false;
        for (int Y = 0; Y < ABand.height(); ++Y)
            if (!std::equal(Want.constScanLine(AFirst + Y),
                            Want.constScanLine(AFirst + Y) + Want.width() * 4,
                            ABand.constScanLine(Y)))
                return false;
        return true;
    };
    // Rows already drawn: each band goes on from there, or from one row before it.
    int Next = 0;
    // Each file is removed right after it is read.
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        // arg(I, 3, 10, '0') pads the index to three digits: 7 gives 007.
        const QString File = QString("%1-%2.png").arg(Prefix).arg(I, 3, 10, QChar('0'));
        const QImage Band = QImage(File).convertToFormat(QImage::Format_RGB32);
        QFile::remove(File);
        ASSERT_FALSE(Band.isNull()) << "image " << I;
        ASSERT_EQ(Band.width(), Want.width()) << "image " << I;
        // The one-row overlap is tried first. Example: 900 rows as a 300-row band, then two
        // 301-row bands placed at rows 299 and 599 take Next to 300, 600 and 900.
        if (I > 0 && SameRows(Band, Next - 1))
            Next += Band.height() - 1;
        else if (SameRows(Band, Next))
            Next += Band.height();
        else
            FAIL() << "image " << I << " is not the picture's rows from " << Next;
    }
    // The bands together must reach the picture's last row; a PDF holding only the top of the
    // picture fails here.
    EXPECT_EQ(Next, Want.height()) << "rows drawn";
}

QImage RenderedPage(const QString &APdf, std::int32_t ADpi, const QString &AWorkDir) {
    const QString Prefix = QDir(AWorkDir).filePath("rendered");
    // -gray writes a PGM, both anti-aliasing switches are off so edges are not blended into grey,
    // and -singlefile names the output Prefix.pgm with no page number.
    RunProgram("pdftoppm", {"-r", QString::number(ADpi), "-gray", "-aa", "no", "-aaVector", "no",
                            "-singlefile", APdf, Prefix});
    // The limit is lifted for the whole process, so it stays lifted for later reads too.
    QImageReader::setAllocationLimit(0); // a page at 1200 dpi exceeds Qt's default limit
    const QImage Page(Prefix + ".pgm");
    // The file is removed once read; Page keeps the pixels in memory.
    QFile::remove(Prefix + ".pgm");
    return Page;
}

QRect DarkBoundingBox(const QImage &APage) {
    // Converting to 8-bit grey first lets one byte per pixel be compared with the threshold
    // whatever format APage has.
    const QImage Page = APage.convertToFormat(QImage::Format_Grayscale8);
    // Starts as an inverted box, Left and Top at the far edge and Right and Bottom at -1, so the
    // first dark pixel sets all four, and Right still -1 afterwards means no dark pixel.
    int Left = Page.width(), Top = Page.height(), Right = -1, Bottom = -1;
    for (int Y = 0; Y < Page.height(); ++Y) {
        const uchar *Line = Page.constScanLine(Y);
        for (int X = 0; X < Page.width(); ++X)
            if (Line[X] < 250) {
                Left = std::min(Left, X);
                Right = std::max(Right, X + 1);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y + 1);
            }
    }
    // QRect's corners are inclusive, hence the -1: dark pixels in columns 10 to 19 give Right 20
    // and a rect from 10 to 19, 10 wide. No dark pixel gives a null QRect, which isEmpty.
    return Right < 0 ? QRect() : QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1));
}

void ExpectPictureBoundingBox(const QString &APdf, std::int32_t ADpi, const QRect &AExpected,
                              const QString &AWorkDir) {
    const QImage Page = RenderedPage(APdf, ADpi, AWorkDir);
    ASSERT_FALSE(Page.isNull());
    // Makes sure pdftoppm's -gray output loaded as 8-bit grey before it is measured.
    ASSERT_EQ(Page.format(), QImage::Format_Grayscale8);
    const QRect Box = DarkBoundingBox(Page);
    ASSERT_FALSE(Box.isEmpty()) << "the page is blank";
    EXPECT_NEAR(Box.left(), AExpected.left(), 1);
    EXPECT_NEAR(Box.top(), AExpected.top(), 1);
    // left plus width is one past the right edge for both rects, so the right and bottom edges are
    // compared like the left and top, each within one device pixel.
    EXPECT_NEAR(Box.left() + Box.width(), AExpected.left() + AExpected.width(), 1);
    EXPECT_NEAR(Box.top() + Box.height(), AExpected.top() + AExpected.height(), 1);
}

void ExpectRenderedPicture(const QString &APdf, std::int32_t ADpi, const QRect &AOnPaper,
                           const QImage &AExpected, const QString &AWorkDir) {
    const QString Prefix = QDir(AWorkDir).filePath("box");
    // -x, -y, -W and -H crop the render to AOnPaper in pixels at ADpi, so only the picture's box
    // is rasterised; without -gray the output is a colour PPM.
    RunProgram("pdftoppm", {"-r", QString::number(ADpi), "-aa", "no", "-aaVector", "no", "-x",
                            QString::number(AOnPaper.x()), "-y", QString::number(AOnPaper.y()),
                            "-W", QString::number(AOnPaper.width()), "-H",
                            QString::number(AOnPaper.height()), "-singlefile", APdf, Prefix});
    const QImage Box = QImage(Prefix + ".ppm").convertToFormat(QImage::Format_RGB32);
    QFile::remove(Prefix + ".ppm");
    // A crop that reaches past the page comes back smaller and fails here.
    ASSERT_EQ(Box.size(), AOnPaper.size());
    const QImage Expected = AExpected.convertToFormat(QImage::Format_RGB32);
    int Wrong = 0;
    // Samples the render at the centre of each expected pixel's place: a 120-pixel-wide picture in
    // a 720-pixel box has six device pixels per picture pixel, and picture column 0 is read at
    // int(0.5 * 720 / 120) = 3.
    for (int Y = 0; Y < Expected.height(); ++Y)
        for (int X = 0; X < Expected.width(); ++X) {
            const QRgb Want = Expected.pixel(X, Y);
            const QRgb Got = Box.pixel(int((X + 0.5) * Box.width() / Expected.width()),
                                       int((Y + 0.5) * Box.height() / Expected.height()));
            // A pixel counts as wrong when any channel differs by more than 2.
            if (std::abs(qRed(Got) - qRed(Want)) > 2 || std::abs(qGreen(Got) - qGreen(Want)) > 2 ||
                std::abs(qBlue(Got) - qBlue(Want)) > 2)
                ++Wrong;
        }
    // Reported against the total pixel count, so a failure shows how much of the picture is off.
    EXPECT_EQ(Wrong, 0) << "of " << Expected.width() * Expected.height() << " pixels";
}

// Lines are rows, or columns with AInColumns; a run is a stretch of pixels whose qGray is below
// 128.
TRun LongestRun(const QImage &APage, bool AInColumns) {
    TRun Best;
    const int Lines = AInColumns ? APage.width() : APage.height();
    const int Along = AInColumns ? APage.height() : APage.width();
    for (int Line = 0; Line < Lines; ++Line) {
        int Start = 0;
        for (int I = 0; I <= Along; ++I) {
            const bool Dark =
                I < Along && qGray(AInColumns ? APage.pixel(Line, I) : APage.pixel(I, Line)) < 128;
            if (!Dark) {
                // Only a strictly longer run replaces Best, so of equal runs the first found,
                // lowest line then lowest start, is kept; a page with no dark pixel gives Start 0
                // and Length 0.
                if (I - Start > Best.Length)
                    Best = {Start, I - Start};
                // The next run can begin at the following pixel.
                Start = I + 1;
            }
        }
    }
    return Best;
}

// Right and bottom are exclusive and come before left and top in a mirrored rect; min and max put
// them in order and the -1 makes QRect's inclusive corners. Example: 1220, 500, 500, 980 becomes
// (500, 500) to (1219, 979), 720 by 480.
QRect ExpectedOnPaper(std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight,
                      std::int32_t ABottom, const QRect &APrintableArea) {
    const QRect OnPage(QPoint(std::min(ALeft, ARight), std::min(ATop, ABottom)),
                       QPoint(std::max(ALeft, ARight) - 1, std::max(ATop, ABottom) - 1));
    // Clipped in page coordinates against a rect of the printable area's size at the origin, then
    // moved by the printable area's corner into paper coordinates.
    return OnPage.intersected(QRect(QPoint(0, 0), APrintableArea.size()))
        .translated(APrintableArea.topLeft());
}

void ExpectTrueScalePrint(const QString &APdf, const QImage &APicture, std::int32_t APrinterDpi,
                          std::int32_t ABitmapDpi, const QPageLayout &ALayout,
                          const QString &AWorkDir) {
    // CalcPrintRect gives the picture's rectangle in device pixels of the page; its corners are
    // passed on as they are, mirrored or not.
    const TPrintRect Rect =
        CalcPrintRect(APicture.width(), APicture.height(), APrinterDpi, ABitmapDpi);
    // A negative printer dpi is rendered at its magnitude; the sign goes to CalcPrintRect only.
    const std::int32_t DeviceDpi = std::abs(APrinterDpi);
    // paintRectPixels gives the printable area in device pixels at this resolution, measured from
    // the paper's corner.
    const QRect Printable = ALayout.paintRectPixels(DeviceDpi);
    ExpectEmbeddedPictureIdentical(APdf, APicture, AWorkDir);
    ExpectPictureBoundingBox(
        APdf, DeviceDpi, ExpectedOnPaper(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Printable),
        AWorkDir);
}

void ExpectPrintWithOptions(const QString &APdf, const QImage &APicture, const TPrintRect &ABox,
                            std::int32_t APrinterDpi, const TPrintOptions &AOptions,
                            const QPageLayout &ALayout, const QString &AWorkDir) {
    const std::int32_t DeviceDpi = std::abs(APrinterDpi);
    // ABox already has the corrections and mirror applied by the caller; only ordering, clipping
    // and the printable corner are added here.
    const QRect OnPaper = ExpectedOnPaper(ABox.Left, ABox.Top, ABox.Right, ABox.Bottom,
                                          ALayout.paintRectPixels(DeviceDpi));
    // The PDF holds the picture as it is, or its negative: a colour table inverted keeps a
    // picture's depth.
    QImage Embedded = APicture;
    // Only the table's entries are inverted and every pixel keeps its index: OneBit's white, black
    // becomes black, white.
    if (AOptions.Negative && Embedded.colorCount() > 0) {
        QList<QRgb> Colours = Embedded.colorTable();
        for (QRgb &Colour : Colours)
            Colour = qRgb(255 - qRed(Colour), 255 - qGreen(Colour), 255 - qBlue(Colour));
        Embedded.setColorTable(Colours);
    } else if (AOptions.Negative) {
        // invertPixels flips every colour channel of a picture without a colour table.
        Embedded.invertPixels();
    }
    ExpectEmbeddedPictureIdentical(APdf, Embedded, AWorkDir);
    // A negative's black frame turns white: no bounding box to see.
    if (!AOptions.Negative)
        ExpectPictureBoundingBox(APdf, DeviceDpi, OnPaper, AWorkDir);
    // The render is compared with the negative where asked and, for a mirror, flipped left to
    // right: mirrored(true, false) reverses columns only.
    ExpectRenderedPicture(
        APdf, DeviceDpi, OnPaper,
        Embedded.convertToFormat(QImage::Format_RGB32).mirrored(AOptions.Mirror, false), AWorkDir);
}

namespace {

// 0.25 mm is 0.25 / 25.4 inch, that is 250 / 25.4 or about 9.84 mils.
constexpr double BarWidthMils = 250 / 25.4;
// A pitch of twice the width leaves a gap as wide as each bar.
constexpr double BarPitchMils = 2 * BarWidthMils;
// The capture's pixels per inch, used as the bitmap dpi when the artwork tests print it.
constexpr double ArtworkBoardDpi = 1003;

} // namespace

// Top 400, bottom 480 and left 150 mils, in the struct's order; MakeArtworkBoard draws the bars
// from these and ArtworkBarRuns looks for them at the same places.
TArtworkBars ArtworkBarsMils() {
    return {400, 480, 150};
}

QImage MakeArtworkBoard() {
    using namespace padcapture;
    TScene Scene{1000, 600, 0x10304a, {}};
    // Four pads 200 apart along y 150, at x 150, 350, 550 and 750, each with a black hole; the
    // stroke below runs from the first pad's centre to the last.
    for (int I = 0; I < 4; ++I)
        for (const TShape &Shape :
             Pad({skDisc, 150.0 + 200 * I, 150, 80, 80, 0, 0, ArtworkCopper}, 35, 0x000000))
            Scene.Shapes.push_back(Shape);
    // A 12-wide stroke along y 150, from the first pad to the last.
    Scene.Shapes.push_back({skStroke, 150, 150, 12, 0, 750, 150, ArtworkCopper});
    Scene.Shapes.push_back({skBox, 800, 300, 120, 60, 0, 0, ArtworkCopper});
    const TArtworkBars Bars = ArtworkBarsMils();
    // Each bar is placed by its centre: the left edge plus half a width, one pitch apart, halfway
    // between Top and Bottom and as tall as their difference.
    for (int I = 0; I < 12; ++I)
        Scene.Shapes.push_back({skBox, Bars.Left + BarWidthMils / 2 + BarPitchMils * I,
                                (Bars.Top + Bars.Bottom) / 2, BarWidthMils, Bars.Bottom - Bars.Top,
                                0, 0, ArtworkCopper});
    // The text's colour 0xf0f0f0 is one of the flat non-copper colours ExpectArtworkPage
    // recognises.
    for (const TShape &Shape : Text("TAVREL 10", 120, 260, 60, 10, 0xf0f0f0))
        Scene.Shapes.push_back(Shape);
    // Anti-aliasing blends colours at shape edges; those blends match neither copper nor a flat
    // colour, and ExpectArtworkPage leaves them unchecked.
    const TCapture Capture = Draw(Scene, ArtworkBoardDpi, ekAntiAliased);
    QImage Picture(Capture.Width, Capture.Height, QImage::Format_RGB32);
    // Capture.Pixels holds Width packed four-byte pixels per row, copied one row at a time into
    // the picture's scanlines.
    for (int Y = 0; Y < Capture.Height; ++Y)
        std::memcpy(Picture.scanLine(Y), Capture.Pixels.data() + std::size_t(Y) * Capture.Width,
                    std::size_t(Capture.Width) * 4);
    return Picture;
}

std::vector<std::vector<bool>> RenderedMono(const QString &APdf, std::int32_t ADpi,
                                            const QString &AWorkDir) {
    const QString Png = QDir(AWorkDir).filePath("mono.png");
    // -dSAFER restricts gs's file access, -dBATCH and -dNOPAUSE keep it from waiting for input,
    // pngmono writes a 1-bit PNG and -o names the output file.
    RunProgram("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngmono",
                      "-r" + QString::number(ADpi), "-o", Png, APdf});
    // Lifted as in RenderedPage, for pages at high dpi.
    QImageReader::setAllocationLimit(0);
    // Read as 8-bit grey, so every pixel is one byte compared with 128.
    const QImage Page = QImage(Png).convertToFormat(QImage::Format_Grayscale8);
    QFile::remove(Png);
    // Indexed [y][x], one inner vector per page row.
    std::vector<std::vector<bool>> Black(std::size_t(Page.height()),
                                         std::vector<bool>(std::size_t(Page.width())));
    for (int Y = 0; Y < Page.height(); ++Y)
        for (int X = 0; X < Page.width(); ++X)
            Black[std::size_t(Y)][std::size_t(X)] = Page.constScanLine(Y)[X] < 128;
    return Black;
}

void ExpectArtworkPage(const QString &APdf, const QImage &APicture, const TColours &ACopper,
                       const TPrintRect &ABox, std::int32_t ADpi, bool ANegative,
                       const QString &AWorkDir) {
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    const QStringList Lines =
        RunProgram("pdfimages", {"-list", APdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(Lines.isEmpty());
    // Fields 12 and 13 are the image's x-ppi and y-ppi; equal to ADpi means each image pixel is
    // one printer dot.
    for (const QString &Line : Lines) {
        const QStringList Fields = Line.simplified().split(' ');
        ASSERT_GE(Fields.size(), 14) << Line.toStdString();
        // Every image must be 1 bit per pixel.
        EXPECT_EQ(Fields[7], "1") << "bits a pixel: " << Line.toStdString();
        EXPECT_EQ(Fields[12].toInt(), ADpi) << Line.toStdString();
        EXPECT_EQ(Fields[13].toInt(), ADpi) << Line.toStdString();
    }
    const std::vector<std::vector<bool>> Page = RenderedMono(APdf, ADpi, AWorkDir);
    ASSERT_FALSE(Page.empty());
    const QImage Picture = APicture.convertToFormat(QImage::Format_RGB32);
    // Each capture pixel wholly copper (1), wholly something else (0) or a blend (-1).
    std::vector<int> Kind(std::size_t(Picture.width()) * std::size_t(Picture.height()));
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X) {
            // Alpha is masked off so the colour can be compared with 24-bit copper values.
            const std::uint32_t Colour = Picture.pixel(X, Y) & 0xffffff;
            const bool Copper = std::find(ACopper.begin(), ACopper.end(), Colour) != ACopper.end();
            // The board colour, the black of the holes and the text colour are the flat non-copper
            // colours; anything else is an anti-aliased blend.
            const bool Flat = Colour == 0x10304a || Colour == 0x000000 || Colour == 0xf0f0f0;
            Kind[std::size_t(Y) * Picture.width() + X] = Copper ? 1 : Flat ? 0 : -1;
        }
    // The smaller of each pair, so a mirrored box with Left greater than Right still starts at the
    // lower x.
    const int Left = std::min(ABox.Left, ABox.Right), Top = std::min(ABox.Top, ABox.Bottom);
    const int Width = std::abs(ABox.Right - ABox.Left), Height = std::abs(ABox.Bottom - ABox.Top);
    // The scale keeps its sign: in a mirrored box Right - Left is negative, so ScaleX is negative
    // and columns map right to left. At 600 dpi a 1003-dpi capture has about 1.67 capture pixels
    // per device pixel.
    const double ScaleX = double(Picture.width()) / (double(ABox.Right) - ABox.Left);
    const double ScaleY = double(Picture.height()) / (double(ABox.Bottom) - ABox.Top);
    int Wrong = 0, Alone = 0, Checked = 0;
    QPoint FirstAlone;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const int PageX = Left + X, PageY = Top + Y;
            // The neighbour checks below read PageX + 1 and PageY + 1, so these keep them inside
            // the rendered page.
            ASSERT_LT(PageY + 1, int(Page.size()));
            ASSERT_LT(PageX + 1, int(Page[0].size()));
            const bool Black = Page[std::size_t(PageY)][std::size_t(PageX)];
            // The capture pixels under the device pixel and one device pixel around it.
            const double X0 = (PageX - 1 - ABox.Left) * ScaleX,
                         X1 = (PageX + 2 - ABox.Left) * ScaleX;
            const double Y0 = (PageY - 1 - ABox.Top) * ScaleY, Y1 = (PageY + 2 - ABox.Top) * ScaleY;
            int Seen = 2; // 2: nothing yet, 3: mixed
            // With a negative scale the window's ends swap, hence min and max; floor and ceil take
            // in every capture pixel the window touches even partly.
            for (int J = int(std::floor(std::min(Y0, Y1))); J < std::ceil(std::max(Y0, Y1)); ++J)
                for (int I = int(std::floor(std::min(X0, X1))); I < std::ceil(std::max(X0, X1));
                     ++I) {
                    // A capture position outside the picture counts as mixed, so device pixels at
                    // the box's edge are not checked.
                    const int Here = I < 0 || J < 0 || I >= Picture.width() || J >= Picture.height()
                                         ? 3
                                         : Kind[std::size_t(J) * Picture.width() + I];
                    // Seen stays 2 until the first capture pixel, takes its kind, and turns 3 once
                    // two kinds differ; a window of blends alone gives -1 and is not checked
                    // either.
                    Seen = Seen == 2 ? Here : Seen == Here ? Seen : 3;
                }
            // Only device pixels whose whole neighbourhood is one flat kind are checked: copper
            // must print black and everything else white, and a negative swaps both.
            if (Seen == 0 || Seen == 1) {
                ++Checked;
                if (Black != ((Seen == 1) != ANegative))
                    ++Wrong;
            }
            const auto At = [&](int AX, int AY) {
                return bool(Page[std::size_t(AY)][std::size_t(AX)]);
            };
            // An interior device pixel whose four neighbours all differ from it is a lone dot or a
            // lone hole; Alone++ == 0 records only the first one's place.
            if (X > 0 && Y > 0 && X + 1 < Width && Y + 1 < Height &&
                At(PageX - 1, PageY) != Black && At(PageX + 1, PageY) != Black &&
                At(PageX, PageY - 1) != Black && At(PageX, PageY + 1) != Black && Alone++ == 0)
                FirstAlone = QPoint(X, Y);
        }
    // More than half the box must have been checkable, so the check cannot pass with almost
    // nothing compared.
    EXPECT_GT(Checked, Width * Height / 2);
    EXPECT_EQ(Wrong, 0) << "device pixels on flat copper or board printed wrong";
    EXPECT_EQ(Alone, 0) << "dots standing alone, the first at " << FirstAlone.x() << ", "
                        << FirstAlone.y() << " in the box";
}

std::vector<std::vector<int>> ArtworkBarRuns(const QString &APdf, const TPrintRect &ABox,
                                             std::int32_t ADpi, const QString &AWorkDir) {
    const std::vector<std::vector<bool>> Page = RenderedMono(APdf, ADpi, AWorkDir);
    const TArtworkBars Bars = ArtworkBarsMils();
    // Mils to printer dots: at 600 dpi, 0.6 dots per mil.
    const double DotsPerMil = ADpi / 1000.0;
    const int Left = std::min(ABox.Left, ABox.Right);
    // Rows 10 mils inside the bars' top and bottom, ceil and floor keeping them inside: at 600 dpi
    // From is Top + ceil(410 * 0.6) = Top + 246 and To is Top + floor(470 * 0.6) = Top + 282.
    const int From = ABox.Top + int(std::ceil((Bars.Top + 10) * DotsPerMil));
    const int To = ABox.Top + int(std::floor((Bars.Bottom - 10) * DotsPerMil));
    // Columns from half a bar left of the first bar to 12 pitches past its left edge, one gap
    // beyond the last bar: at 600 dpi First is Left + 87 and Last is Left + 231.
    const int First = Left + int((Bars.Left - BarWidthMils / 2) * DotsPerMil);
    const int Last = Left + int((Bars.Left + 12 * BarPitchMils) * DotsPerMil);
    std::vector<std::vector<int>> Runs;
    // The row range is also cut at the page's last row.
    for (int Y = From; Y <= To && Y < int(Page.size()); ++Y) {
        std::vector<int> Row;
        int Run = 0;
        // Black runs are measured left to right; a run still open at Last is closed after the
        // loop.
        for (int X = First; X <= Last; ++X) {
            if (Page[std::size_t(Y)][std::size_t(X)]) {
                ++Run;
            } else if (Run > 0) {
                Row.push_back(Run);
                Run = 0;
            }
        }
        if (Run > 0)
            Row.push_back(Run);
        // Every row gets an entry, even without runs, so the row counts of two prints can be
        // compared.
        Runs.push_back(Row);
    }
    return Runs;
}
