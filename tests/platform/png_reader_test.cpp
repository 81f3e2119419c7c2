// SPDX-License-Identifier: MIT
#include "core/file_writer.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/picture_memory.h"
#include "platform/pictures/picture_preview.h"
#include "platform/pictures/png_reader.h"
#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"
#include "tests/platform/load_error.h"
#include "tests/platform/png_test_pictures.h"
#include "tools/bmp_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>

namespace {

// These messages are compared word for word: the loader's text for a file that stops before its
// data does, and for a picture too large to fit. 1,000,000 x 1,000,000 pixels at four bytes each
// is 4e12 bytes, which is 4e12 / 2^40 ≈ 3.6 TiB.
const char *const EndsEarly = "PNG image is not valid: the file ends early";
const char *const OutOfMemory = "Not enough memory for a 1000000 x 1000000 picture (3.6 TiB)";
// 16 GiB, a memory limit high enough that the cases using it test something other than memory.
constexpr std::uint64_t Plenty = 16ull << 30;

// Decodes from memory and keeps only the picture. Exceptions pass to the caller.
QImage Decoded(const std::string &AFile, const TPictureRequest &ARequest = {}) {
    return DecodePng(AFile.data(), AFile.size(), ARequest).Picture;
}

// AFile with AChunks put before its first chunk of type ABefore.
std::string Inserted(const std::string &AFile, const std::string &AChunks,
                     const char *ABefore = "IDAT") {
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. Stepping back 4
    // from the type reaches the length, where the chunk starts.
    const std::size_t At = AFile.find(ABefore) - 4;
    return AFile.substr(0, At) + AChunks + AFile.substr(At);
}

std::string Compressed(const std::string &AData) {
    // compressBound is zlib's largest possible output. compress2 at level 9 replaces Size with the
    // length it wrote, so the string is then shrunk to that length.
    uLongf Size = compressBound(static_cast<uLong>(AData.size()));
    std::string Result(Size, '\0');
    compress2(reinterpret_cast<Bytef *>(Result.data()), &Size,
              reinterpret_cast<const Bytef *>(AData.data()), static_cast<uLong>(AData.size()), 9);
    Result.resize(Size);
    return Result;
}

class PictureFileTest : public ::testing::Test {
protected:
    TTemporaryFolder Folder;

    // Writes the bytes to a file of that name in the folder, replacing any earlier one, and
    // returns its path in the form LoadPictureFile takes.
    QString Write(const char *AName, const std::string &ABytes) const {
        std::ofstream(Folder.File(AName), std::ios::binary) << ABytes;
        return QString::fromStdString(Folder.File(AName));
    }
};

class PngCaseTest : public PictureFileTest, public ::testing::WithParamInterface<TPngCase> {};

TEST_P(PngCaseTest, OpensWithItsPixelsAndKeepsItsKind) {
    const TPngCase &Case = GetParam();
    // The loaded format must be the case's Kept format. Pixels are compared only after conversion
    // to ARGB32, so the stored formats may differ.
    const QImage Picture = LoadPictureFile(Write("capture.png", PngFile(Case, 37, 23))).Picture;
    EXPECT_EQ(Picture.format(), Case.Kept);
    EXPECT_EQ(Picture.convertToFormat(QImage::Format_ARGB32), PngPicture(Case, 37, 23));
}

// A sample holds the whole picture's pixels at every Step-th row and column from the top-left,
// whether the rows come in order or pass by pass.
TEST_P(PngCaseTest, ASampleKeepsEveryNthRowAndColumn) {
    const TPngCase &Case = GetParam();
    const QImage Whole = PngPicture(Case, 37, 23);
    const std::string File = PngFile(Case, 37, 23);
    // Each pair is a bound and the step expected for it, the smallest step whose sample fits. For
    // 5 x 5, step 8 takes columns 0, 8, …, 32 (5) and rows 0, 8, 16 (3). Step 7 would take 6
    // columns.
    for (const auto &[Bound, Step] : {std::pair{QSize(5, 5), 8}, std::pair{QSize(20, 12), 2},
                                      std::pair{QSize(1, 1), 37}, std::pair{QSize(37, 23), 1}}) {
        const TPictureRead Read = DecodePng(File.data(), File.size(), {.Bound = Bound});
        // Size is the whole picture's size even when only a sample was decoded.
        EXPECT_EQ(Read.Size, QSize(37, 23));
        const QImage Sample = Read.Picture.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Sample.size(), SampledSize(QSize(37, 23), Step)) << Step;
        for (int Y = 0; Y < Sample.height(); ++Y)
            for (int X = 0; X < Sample.width(); ++X)
                ASSERT_EQ(Sample.pixel(X, Y), Whole.pixel(X * Step, Y * Step))
                    << "step " << Step << " at " << X << ", " << Y;
    }
}

// Each instance is named by its case's Name, so a failure shows which kind of PNG it was.
INSTANTIATE_TEST_SUITE_P(PngCases, PngCaseTest, ::testing::ValuesIn(PngCases()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// A picture of four pixels in one row, of the samples given.
std::string FourPixels(std::uint8_t AColourType, std::uint8_t ABitDepth,
                       std::vector<std::uint16_t> ASamples,
                       std::vector<std::uint32_t> APalette = {}) {
    png::TPicture Picture;
    Picture.Width = 4;
    Picture.Height = 1;
    Picture.ColourType = AColourType;
    Picture.BitDepth = ABitDepth;
    Picture.Palette = std::move(APalette);
    // Every row gets the same samples. The vector is copied into the lambda and must hold width
    // times channels values.
    Picture.Row = [ASamples](std::uint32_t, std::uint16_t *AOut) {
        std::copy(ASamples.begin(), ASamples.end(), AOut);
    };
    return png::EncodeFile(Picture);
}

// A tRNS chunk gives the alpha of palette entries in order, and entries past its data stay opaque.
// For grey and RGB it names one colour as fully transparent. In grey16, 0x1234 matches only the
// first pixel: 0x1235 also scales to 18 but stays opaque.
TEST(PngTransparencyTest, ATransparentColourKeepsThePicturesKind) {
    const struct {
        const char *Name;
        std::string File;
        std::string Transparency; // the tRNS chunk's data
        QImage::Format Kept;
        std::vector<QRgb> Pixels;
    } Cases[] = {
        {"palette2",
         FourPixels(png::ctPalette, 2, {0, 1, 2, 3}, {0, 0xFF0000, 0x00FF00, 0x0000FF}),
         std::string("\x00\x80", 2),
         QImage::Format_Indexed8,
         {qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 0x80), qRgb(0, 255, 0), qRgb(0, 0, 255)}},
        {"palette1",
         FourPixels(png::ctPalette, 1, {0, 1, 1, 0}, {0, 0xFFFFFF}),
         std::string("\xff\x00", 2),
         QImage::Format_Mono,
         {qRgb(0, 0, 0), qRgba(255, 255, 255, 0), qRgba(255, 255, 255, 0), qRgb(0, 0, 0)}},
        {"grey1",
         FourPixels(png::ctGrey, 1, {0, 1, 0, 1}),
         std::string("\x00\x01", 2),
         QImage::Format_Mono,
         {qRgb(0, 0, 0), qRgba(255, 255, 255, 0), qRgb(0, 0, 0), qRgba(255, 255, 255, 0)}},
        {"grey8",
         FourPixels(png::ctGrey, 8, {5, 6, 0, 255}),
         std::string("\x00\x05", 2),
         QImage::Format_Indexed8,
         {qRgba(5, 5, 5, 0), qRgb(6, 6, 6), qRgb(0, 0, 0), qRgb(255, 255, 255)}},
        {"grey16",
         FourPixels(png::ctGrey, 16, {0x1234, 0x1235, 0, 0xFFFF}),
         std::string("\x12\x34", 2),
         QImage::Format_ARGB32,
         {qRgba(18, 18, 18, 0), qRgb(18, 18, 18), qRgb(0, 0, 0), qRgb(255, 255, 255)}},
        {"rgb8",
         FourPixels(png::ctRgb, 8, {1, 2, 3, 1, 2, 4, 0, 0, 0, 255, 255, 255}),
         std::string("\x00\x01\x00\x02\x00\x03", 6),
         QImage::Format_ARGB32,
         {qRgba(1, 2, 3, 0), qRgb(1, 2, 4), qRgb(0, 0, 0), qRgb(255, 255, 255)}},
        // The transparent colour is matched on all 16 bits, before scaling.
        {"rgb16",
         FourPixels(
             png::ctRgb, 16,
             {0x0101, 0x0202, 0x0303, 0x0101, 0x0202, 0x0304, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF}),
         std::string("\x01\x01\x02\x02\x03\x03", 6),
         QImage::Format_ARGB32,
         {qRgba(1, 2, 3, 0), qRgb(1, 2, 3), qRgb(0, 0, 0), qRgb(255, 255, 255)}},
    };
    for (const auto &Case : Cases) {
        // Each case's tRNS chunk is inserted before the first IDAT.
        const QImage Picture = Decoded(Inserted(Case.File, png::Chunk("tRNS", Case.Transparency)));
        // Transparency must not widen a palette or grey picture to ARGB32 when its kind can hold
        // the alpha.
        EXPECT_EQ(Picture.format(), Case.Kept) << Case.Name;
        const QImage Argb = Picture.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Argb.size(), QSize(4, 1)) << Case.Name;
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(Argb.pixel(X, 0), Case.Pixels[static_cast<std::size_t>(X)])
                << Case.Name << " pixel " << X;
    }
}

// The palette has two colours, but 2-bit indexes reach 3. The picture still gets four colour
// entries, and the two past the palette are black.
TEST(PngPaletteTest, AnIndexPastThePaletteIsBlack) {
    const QImage Picture =
        Decoded(FourPixels(png::ctPalette, 2, {0, 1, 2, 3}, {0xFFFFFF, 0x102030}));
    ASSERT_EQ(Picture.format(), QImage::Format_Indexed8);
    EXPECT_EQ(Picture.colorCount(), 4);
    EXPECT_EQ(Picture.pixel(1, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(Picture.pixel(3, 0), qRgb(0, 0, 0));
}

TEST_F(PictureFileTest, TheContentDecidesNotTheName) {
    // Case 7 is rgb8, as named further down. It is written with a .bmp name to show the content
    // decides.
    const TPngCase &Rgb = PngCases()[7];
    const QImage FromPng = LoadPictureFile(Write("capture.bmp", PngFile(Rgb, 5, 3))).Picture;
    EXPECT_EQ(FromPng.convertToFormat(QImage::Format_ARGB32), PngPicture(Rgb, 5, 3));

    bmp::THeader Header;
    Header.Width = 2;
    Header.Height = 1;
    // A 2 x 1 BMP under a .png name opens with the BMP reader.
    const QImage FromBmp =
        LoadPictureFile(Write("capture.png",
                              bmp::EncodeFile(Header, std::string("\0\0\xff\xff\xff\xff\0\0", 8))))
            .Picture;
    EXPECT_EQ(FromBmp.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(FromBmp.pixel(1, 0), qRgb(255, 255, 255));

    // Everything without the whole signature is the BMP reader's, with its messages.
    EXPECT_EQ(LoadError(Write("part.png", "\x89PNG\r\n\x1a")), "Stream read error");
    EXPECT_EQ(LoadError(Write("text.png", "\x89PNG is what this file says")),
              "Bitmap image is not valid");
    EXPECT_EQ(LoadError(QString::fromStdString(Folder.File("missing.png"))),
              "Cannot open file \"" + Folder.File("missing.png") + "\". No such file or directory");
    // An empty file gives a null picture and no error.
    EXPECT_TRUE(LoadPictureFile(Write("empty.png", "")).Picture.isNull());
}

// A PNG with its IHDR replaced.
std::string WithHeader(std::uint32_t AWidth, std::uint32_t AHeight, std::uint8_t ABitDepth,
                       std::uint8_t AColourType) {
    // The IHDR chunk always holds 13 data bytes, so a new header is exactly as long as the old
    // one. The rest of the good file then follows it unchanged.
    const std::string Good = PngFile(PngCases()[7], 4, 4);
    const std::string Header = png::HeaderChunk(AWidth, AHeight, ABitDepth, AColourType, false);
    return png::Signature() + Header + Good.substr(png::Signature().size() + Header.size());
}

// A good RGB picture of 64 x 48 pixels, for the damages below.
std::string GoodRgb() {
    return PngFile(PngCases()[7], 64, 48);
}

// AFile with the byte at AOffset from its end (0: the last) flipped in its lowest bit.
std::string FlippedFromEnd(std::string AFile, std::size_t AOffset) {
    // AOffset must be less than the file's size.
    AFile[AFile.size() - 1 - AOffset] ^= 0x01;
    return AFile;
}

// The picture's image data damaged under a right CRC.
std::string DamagedPixelData() {
    const std::string Good = GoodRgb();
    // The offset of the first IDAT's data, just past its type. Its length is the four big-endian
    // bytes before the type, 8 bytes back from the data.
    const std::size_t IdatData = Good.find("IDAT") + 4;
    const std::size_t IdatSize =
        (std::uint8_t(Good[IdatData - 8]) << 24 | std::uint8_t(Good[IdatData - 7]) << 16 |
         std::uint8_t(Good[IdatData - 6]) << 8 | std::uint8_t(Good[IdatData - 5]));
    std::string Pixels = Good.substr(IdatData, IdatSize);
    Pixels[20] ^= 0x55;
    // The chunk is rebuilt with a new CRC over the changed data, and the old CRC's 4 bytes are
    // skipped. Only the first IDAT is changed.
    return Good.substr(0, IdatData - 8) + png::Chunk("IDAT", Pixels) +
           Good.substr(IdatData + IdatSize + 4);
}

// Each file is made by the test that reads it, so that listing the tests makes none.
struct TDamagedPng {
    const char *Name;
    std::function<std::string()> File;
    std::string Message;
};

// gtest prints a parameter through PrintTo. Printing the name keeps the file's bytes out of the
// output.
void PrintTo(const TDamagedPng &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

const TDamagedPng DamagedPngs[] = {
    {"SignatureOnly", [] { return png::Signature(); }, EndsEarly},
    {"CutAfterTheHeader", [] { return GoodRgb().substr(0, 8 + 25); }, EndsEarly},
    {"CutInsideThePixels", [] { return GoodRgb().substr(0, GoodRgb().find("IDAT") + 104); },
     EndsEarly},
    {"NoEndChunk", [] { return GoodRgb().substr(0, GoodRgb().size() - 12); }, EndsEarly},
    {"WrongIdatCrc", [] { return FlippedFromEnd(GoodRgb(), 12); },
     "PNG image is not valid: IDAT: CRC error"},
    {"DamagedPixelData", DamagedPixelData,
     "PNG image is not valid: IDAT: invalid bit length repeat"},
    {"WrongIhdrCrc",
     [] {
         // 8 signature bytes, 8 bytes of IHDR length and type, then 13 data bytes reach the first
         // byte of IHDR's CRC.
         std::string File = GoodRgb();
         File[8 + 8 + 13] ^= 0x01;
         return File;
     },
     "PNG image is not valid: IHDR: CRC error"},
    {"WrongPlteCrc",
     [] {
         // Past PLTE's type come 256 entries of 3 bytes, then the CRC, so this offset needs a
         // 256-entry palette in case 3.
         std::string File = PngFile(PngCases()[3], 8, 8);
         File[File.find("PLTE") + 4 + 256 * 3] ^= 0x01;
         return File;
     },
     "PNG image is not valid: PLTE: CRC error"},
    {"PalettePictureWithoutAPalette", [] { return WithHeader(4, 4, 8, png::ctPalette); },
     "PNG image is not valid: IDAT: Missing PLTE before IDAT"},
    {"AnUnknownCriticalChunk", [] { return Inserted(GoodRgb(), png::Chunk("CRIT", "x")); },
     "PNG image is not valid: CRIT: unhandled critical chunk"},
    {"RgbOfFourBits", [] { return WithHeader(4, 4, 4, png::ctRgb); },
     "PNG image is not valid: Invalid color type/bit depth combination in IHDR"},
    {"NoWidth", [] { return WithHeader(0, 4, 8, png::ctRgb); },
     "PNG image is not valid: Image width is zero in IHDR"},
    {"WiderThanPngReadersTake", [] { return WithHeader(1'000'001, 1, 8, png::ctRgb); },
     "PNG image is too large: 1000001 x 1 pixels"},
    {"TallerThanPngReadersTake", [] { return WithHeader(1, 1'000'001, 8, png::ctGrey); },
     "PNG image is too large: 1 x 1000001 pixels"},
    {"AMillionPixelsSquare", [] { return WithHeader(1'000'000, 1'000'000, 8, png::ctRgba); },
     OutOfMemory},
};

class DamagedPngTest : public PictureFileTest, public ::testing::WithParamInterface<TDamagedPng> {};

// Each fault says what it is, in libpng's words where libpng found it.
TEST_P(DamagedPngTest, IsRefusedWithItsCause) {
    // File() builds the damaged bytes only when this instance runs.
    EXPECT_EQ(LoadError(Write("bad.png", GetParam().File())), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPngTest, ::testing::ValuesIn(DamagedPngs),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// A file the system cannot read is not taken for one that ends early.
TEST(PngReadErrorTest, SaysWhyTheFileCouldNotBeRead) {
    // The first page of this process's memory is never mapped: reading it fails with EIO.
    const TFileDescriptor Memory(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(Memory.Get(), 0) << std::strerror(errno);
    try {
        // Reading the unmapped page fails in the system call, and its strerror text must replace
        // the "ends early" message.
        ReadPngFile(Memory.Get(), {});
        ADD_FAILURE() << "no error";
    } catch (const EFailure &AError) {
        EXPECT_STREQ(AError.what(), "PNG image could not be read: Input/output error");
    }
}

// Each case is given a memory limit one byte short, which must throw, and then the exact size,
// which must succeed. That proves the size is computed before decoding and is exact: 1000 x 1000 x
// 4 = 4,000,000 and 1000 x 1000 x 1 = 1,000,000.
TEST(PngMemoryTest, ThePictureMustFitBeforeItIsDecoded) {
    // 1000 x 1000 RGB takes 4 bytes a pixel in memory; 16-bit grey is scaled row by row to the
    // one byte a pixel it keeps.
    for (const auto &[Case, Bytes] :
         {std::pair{PngCases()[7], 4'000'000u}, std::pair{PngCases()[6], 1'000'000u}}) {
        const std::string File = PngFile(Case, 1000, 1000);
        try {
            Decoded(File, {.MemoryLimit = Bytes - 1});
            ADD_FAILURE() << Case.Name << ": no error";
        } catch (const std::exception &AError) {
            EXPECT_THAT(AError.what(),
                        ::testing::StartsWith("Not enough memory for a 1000 x 1000 picture ("))
                << Case.Name;
        }
        EXPECT_EQ(Decoded(File, {.MemoryLimit = Bytes}).size(), QSize(1000, 1000)) << Case.Name;
    }
}

// Reading tells its progress between rows and stops there when asked.
TEST(PngStopTest, ReadingStopsBetweenRowsWhenAsked) {
    for (const TPngCase &Case : {PngCases()[7], PngCases()[8]}) // rgb8, rgb8_interlaced
        for (const QSize Bound : {QSize(), QSize(10, 10)}) {
            // 200 x 100, both whole and sampled to fit 10 x 10, in order and interlaced.
            const std::string File = PngFile(Case, 200, 100);
            const std::string Where = std::string(Case.Name) + (Bound.isEmpty() ? "" : " sampled");
            std::vector<double> Told;
            const TPictureRead Read = DecodePng(
                File.data(), File.size(),
                {.Bound = Bound, .Progress = [&](double AFraction) { Told.push_back(AFraction); }});
            EXPECT_EQ(Read.Size, QSize(200, 100));
            ASSERT_FALSE(Told.empty()) << Where;
            // Progress never goes back, starts above zero and ends at exactly 1.0.
            EXPECT_TRUE(std::is_sorted(Told.begin(), Told.end())) << Where;
            EXPECT_GT(Told.front(), 0) << Where;
            EXPECT_EQ(Told.back(), 1.0) << Where;

            std::stop_source Stop;
            Told.clear();
            try {
                DecodePng(
                    File.data(), File.size(),
                    {.Bound = Bound, .Stop = Stop.get_token(), .Progress = [&](double AFraction) {
                         Told.push_back(AFraction);
                         // The stop is asked for at the first report at or past one half. The
                         // reader must then throw ECancelled at the next check between rows.
                         if (AFraction >= 0.5)
                             Stop.request_stop();
                     }});
                ADD_FAILURE() << Where << ": not stopped";
            } catch (const ECancelled &) {
            }
            ASSERT_FALSE(Told.empty()) << Where;
            EXPECT_GE(Told.back(), 0.5) << Where;
            // With 100 rows, each row moves the fraction by about 0.01, so staying below 0.52
            // allows at most one report after the request.
            EXPECT_LT(Told.back(), 0.52) << Where << ": stopped at the next row";
        }
    // Asked before reading: nothing is decoded.
    std::stop_source Stopped;
    Stopped.request_stop();
    const std::string File = PngFile(PngCases()[7], 20, 10);
    // A token already stopped must throw before any row is decoded.
    EXPECT_THROW(DecodePng(File.data(), File.size(), {.Stop = Stopped.get_token()}), ECancelled);
}

// libpng reads whatever image data follows the last row before that row is done, and a small
// damaged file can hold gigabytes of it: a little is read as before, more is refused at once.
TEST_F(PictureFileTest, ImageDataFarPastTheLastRowIsRefused) {
    // 256 MiB of extra image data. The first two cases are read normally: a few kilobytes extra,
    // and a long row whose data is large because it is needed. The other three are refused in
    // whole, interlaced and sampled reading.
    constexpr std::uint64_t Huge = 256ull << 20;
    const char *const TooMuch = "PNG image has more data than its picture";
    const struct {
        const char *Name;
        std::string File;
        QSize Bound;
        std::string Result;
    } Cases[] = {
        {"1 x 1 with a little more", PngFile(PngCases()[7], 1, 1, 4096), {}, "1 x 1"},
        {"one long row that barely compresses",
         PngFile(PngCases()[9], 100'000, 1),
         {},
         "100000 x 1"},
        {"1 x 1 with 256 MiB more", PngFile(PngCases()[7], 1, 1, Huge), {}, TooMuch},
        {"interlaced", PngFile(PngCases()[8], 40, 30, Huge), {}, TooMuch},
        {"sampled for a preview", PngFile(PngCases()[7], 300, 200, Huge), QSize(10, 10), TooMuch},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        for (const bool FromFile : {false, true}) {
            std::string Result;
            try {
                // Both paths are checked: from a file and from a buffer in memory.
                const TPictureRead Read =
                    FromFile ? LoadPictureFile(Write("excess.png", Case.File), Case.Bound)
                             : DecodePng(Case.File.data(), Case.File.size(), {.Bound = Case.Bound});
                Result =
                    std::to_string(Read.Size.width()) + " x " + std::to_string(Read.Size.height());
            } catch (const std::exception &AError) {
                Result = AError.what();
            }
            EXPECT_EQ(Result, Case.Result) << (FromFile ? "from a file" : "from memory");
        }
    }
}

// What a worker thread opening a file relies on: progress to the end, and a stop as ECancelled.
TEST_F(PictureFileTest, OpeningAFileTellsItsProgressAndStopsWhenAsked) {
    const QString Path = Write("capture.png", PngFile(PngCases()[4], 300, 200));
    double Last = 0;
    // LoadPictureFile takes a path, bound, stop token and progress callback. Its last report is
    // 1.0.
    EXPECT_EQ(LoadPictureFile(Path, {}, {}, [&](double AFraction) { Last = AFraction; }).Size,
              QSize(300, 200));
    EXPECT_EQ(Last, 1.0);
    std::stop_source Stop;
    try {
        // Stopping past a quarter must end the load with an ECancelled whose text is "Cancelled".
        LoadPictureFile(Path, {}, Stop.get_token(), [&](double AFraction) {
            if (AFraction > 0.25)
                Stop.request_stop();
        });
        ADD_FAILURE() << "not stopped";
    } catch (const ECancelled &AError) {
        EXPECT_STREQ(AError.what(), "Cancelled");
    }
}

// What a decoding gave, and how far the peak resident memory rose meanwhile.
struct TOutcome {
    std::string Result; // the picture's size as "W x H", or the error's message
    long GrowthKilobytes;
};

long PeakKilobytes() {
    // getrusage's ru_maxrss is the peak resident size, in kilobytes on Linux. Since a peak only
    // rises, the difference before and after is the growth that the reading caused.
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

// Runs AOpen in a child process of its own, so that the growth of its peak memory is this
// reading's alone.
TOutcome ReadInChild(const std::function<QImage()> &AOpen) {
    // The child reports "growth result" as one line of text. The result may contain spaces, so
    // only the first space splits it.
    const auto Text = RunInChild([&] {
        const long Before = PeakKilobytes();
        std::string Result;
        try {
            const QImage Picture = AOpen();
            Result = std::to_string(Picture.width()) + " x " + std::to_string(Picture.height());
        } catch (const std::exception &AError) {
            Result = AError.what();
        }
        return std::to_string(PeakKilobytes() - Before) + " " + Result;
    });
    // No text, or text without a space, means the child did not report, and the growth is given as
    // zero.
    const auto Space = Text ? Text->find(' ') : std::string::npos;
    if (Space == std::string::npos)
        return {"the child failed", 0};
    return {Text->substr(Space + 1), std::stol(Text->substr(0, Space))};
}

// A large capture: stripes of AColourType's values, ten rows and columns wide.
std::string Stripes(std::uint32_t AWidth, std::uint32_t AHeight, std::uint8_t AColourType,
                    std::uint8_t ABitDepth, bool AInterlaced = false) {
    png::TPicture Picture;
    Picture.Width = AWidth;
    Picture.Height = AHeight;
    Picture.ColourType = AColourType;
    Picture.BitDepth = ABitDepth;
    Picture.Interlaced = AInterlaced;
    // Sample values run through 0 to Values − 1: 2 for 1-bit pictures and 256 for 8 or 16 bits.
    // The palette then gets one entry for each value.
    const std::uint32_t Values = ABitDepth >= 8 ? 256 : 1u << ABitDepth;
    if (AColourType == png::ctPalette)
        for (std::uint32_t I = 0; I < Values; ++I)
            Picture.Palette.push_back(png_test::PaletteColour(I));
    const int Channels = png::Channels(AColourType);
    // Each sample is (X / 10 + Y / 10 + C) modulo Values. For example, X = 25, Y = 13, C = 1 gives
    // 2 + 1 + 1 = 4, so colours change every ten pixels in both directions.
    Picture.Row = [=](std::uint32_t AY, std::uint16_t *ASamples) {
        for (std::uint32_t X = 0; X < AWidth; ++X)
            for (int C = 0; C < Channels; ++C)
                *ASamples++ = static_cast<std::uint16_t>((X / 10 + AY / 10 + C) % Values);
    };
    return png::EncodeFile(Picture);
}

// A small capture with compressed text or a colour profile that would take ABytes each when
// inflated, ACount times; before the pixels or after them.
std::string Bomb(const char *AType, std::size_t ABytes, int ACount, bool AAfterThePixels = false) {
    const std::string Type = AType;
    // A run of ABytes identical bytes compresses to a tiny fraction of its size. Each chunk is
    // small in the file but large when inflated.
    const std::string Inflated = Compressed(std::string(ABytes, 'a'));
    std::string Data;
    if (Type == "zTXt")
        Data = std::string("Comment\0\0", 9) + Inflated;
    else if (Type == "iTXt")
        Data = std::string("Comment\0\1\0\0\0", 12) + Inflated;
    else
        Data = std::string("Profile\0\0", 9) + Inflated; // iCCP
    std::string Chunks;
    for (int I = 0; I < ACount; ++I)
        Chunks += png::Chunk(AType, Data);
    // Chunks go before the first IDAT, or after the pixels, just before IEND.
    return Inserted(PngFile(PngCases()[7], 64, 48), Chunks, AAfterThePixels ? "IEND" : "IDAT");
}

// Each file is made by the test that reads it, so that listing the tests makes none.
struct THostile {
    const char *Name;
    std::function<std::string()> File;
    std::uint64_t MemoryLimit;
    std::string Result;
    long MostKilobytes; // of growth of the peak memory
};

void PrintTo(const THostile &AHostile, std::ostream *AStream) {
    *AStream << AHostile.Name;
}

// 8000 x 6000: 6 MB at one bit a pixel, 48 MB at eight, over Qt's 128 MiB limit as Qt's reader
// counted them (32 bits a pixel). 5800 x 5800 at eight bits: 33.6 MB.
std::string Grey8() {
    return Stripes(8000, 6000, png::ctGrey, 8);
}
std::string Grey1() {
    return Stripes(8000, 6000, png::ctGrey, 1);
}

std::vector<THostile> Hostiles() {
    // 8 MiB (8 << 10 kilobytes) of peak growth is allowed beyond what each picture needs.
    constexpr long Slack = 8 << 10;
    return {
        {"Grey1Over33Megapixels", Grey1, 6'000'000, "8000 x 6000", 6'000 + Slack},
        {"Grey1OneBytePastTheMemoryLimit", Grey1, 5'999'999,
         "Not enough memory for a 8000 x 6000 picture (5.7 MiB)", Slack},
        {"Palette1InterlacedOver33Megapixels",
         [] { return Stripes(8000, 6000, png::ctPalette, 1, true); }, 6'000'000, "8000 x 6000",
         6'000 + Slack},
        {"Grey8Over33Megapixels", Grey8, 48'000'000, "8000 x 6000", 47'000 + Slack},
        {"Grey8OneBytePastTheMemoryLimit", Grey8, 47'999'999,
         "Not enough memory for a 8000 x 6000 picture (45.8 MiB)", Slack},
        {"Palette8Over33Megapixels", [] { return Stripes(5800, 5800, png::ctPalette, 8); },
         33'640'000, "5800 x 5800", 33'000 + Slack},
        {"Grey16ScaledRowByRow", [] { return Stripes(3000, 2000, png::ctGrey, 16); }, 6'000'000,
         "3000 x 2000", 6'000 + Slack},
        {"Grey8CutHalfway",
         [] {
             const std::string File = Grey8();
             return File.substr(0, File.size() / 2);
         },
         Plenty, EndsEarly, 47'000 + Slack},
        {"Grey8WrongIdatCrc",
         [] {
             std::string File = Grey8();
             // Offset 12 from the end skips the 12-byte IEND chunk and reaches the last byte of
             // the CRC of the IDAT before it.
             File[File.size() - 12 - 1] ^= 0x01;
             return File;
         },
         Plenty, "PNG image is not valid: IDAT: CRC error", 47'000 + Slack},
        // A header claiming 20000 x 20000 over a kilobyte of pixel data.
        {"ClaimsFourHundredMegabytesWithLittleData",
         [] {
             // A header claiming 20000 x 20000 pixels over only 1000 bytes of Grey8's compressed
             // data. The small growth bound shows that the claimed size is not allocated before
             // data arrives.
             const std::string Pixels = Grey8();
             return png::Signature() + png::HeaderChunk(20000, 20000, 8, png::ctGrey, false) +
                    png::Chunk("IDAT", Pixels.substr(Pixels.find("IDAT") + 4, 1000)) +
                    png::Chunk("IEND", {});
         },
         Plenty, "PNG image is not valid: Not enough image data", Slack},
        // Nothing in a capture needs its text: 3.9 GB and 7.2 GB of it stay compressed.
        {"HundredCompressedComments", [] { return Bomb("zTXt", 39'000'000, 100); }, Plenty,
         "64 x 48", Slack},
        {"NineHundredInternationalComments", [] { return Bomb("iTXt", 8'000'000, 900); }, Plenty,
         "64 x 48", Slack},
        {"CommentsAfterThePixels", [] { return Bomb("zTXt", 39'000'000, 20, true); }, Plenty,
         "64 x 48", Slack},
        {"ColourProfileBomb", [] { return Bomb("iCCP", 39'000'000, 1); }, Plenty, "64 x 48", Slack},
        {"CommentsCutShort", [] { return Bomb("zTXt", 39'000'000, 3).substr(0, 100'000); }, Plenty,
         EndsEarly, Slack},
        // Only the chunks a picture needs must be whole.
        {"TextWithAWrongCrc",
         [] {
             std::string File = Inserted(PngFile(PngCases()[7], 64, 48),
                                         png::Chunk("tEXt", std::string("Title\0Board", 11)));
             // The tEXt chunk sits just before IDAT's 4-byte length, so 5 bytes before the type is
             // the last byte of tEXt's CRC.
             File[File.find("IDAT") - 5] ^= 0x01;
             return File;
         },
         Plenty, "64 x 48", Slack},
    };
}

class PngHostileTest : public ::testing::TestWithParam<THostile> {};

TEST_P(PngHostileTest, OpenedOrRefusedInBoundedMemory) {
    const THostile &Hostile = GetParam();
    const std::string File = Hostile.File();
    const TOutcome Outcome =
        ReadInChild([&] { return Decoded(File, {.MemoryLimit = Hostile.MemoryLimit}); });
    EXPECT_EQ(Outcome.Result, Hostile.Result);
    EXPECT_LT(Outcome.GrowthKilobytes, Hostile.MostKilobytes);
}

INSTANTIATE_TEST_SUITE_P(Hostiles, PngHostileTest, ::testing::ValuesIn(Hostiles()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// The preview's Bound must bring both pictures to 1000 x 1000: steps of 9 and 6 for 9000 and 6000.
// Growth stays under 8 MiB, though 9000 x 9000 x 4 and 6000 x 6000 x 4 bytes are 324 MB and 144
// MB.
TEST_F(PictureFileTest, ThePreviewSamplesALargeCaptureInLittleMemory) {
    // 324 MB and 144 MB as whole pictures.
    for (const auto &[Name, File] :
         {std::pair{"rgb.png", Stripes(9000, 9000, png::ctRgb, 8)},
          std::pair{"interlaced.png", Stripes(6000, 6000, png::ctRgb, 8, true)}}) {
        const QString Path = Write(Name, File);
        const TOutcome Outcome =
            ReadInChild([&] { return LoadPictureFile(Path, TPicturePreview::Bound).Picture; });
        EXPECT_EQ(Outcome.Result, "1000 x 1000") << Name;
        EXPECT_LT(Outcome.GrowthKilobytes, 8 << 10) << Name;
    }
}

// A control-group hierarchy in a temporary folder, mounted as /proc/self/mountinfo would say.
class ControlGroupTest : public ::testing::Test {
protected:
    TTemporaryFolder Folder;

    // Creates any missing folders and writes the file, replacing one that exists.
    void Put(const std::string &APath, const std::string &AText) const {
        const std::filesystem::path Path = Folder.File(APath);
        std::filesystem::create_directories(Path.parent_path());
        std::ofstream(Path) << AText;
    }
    // One line in the layout of /proc/self/mountinfo: ids, device, root "/", the mount point
    // Folder/fs, mount options, an optional field, the separator, then filesystem type, source and
    // super options.
    std::string Mount(const char *AType, const char *AOptions) const {
        return "30 1 0:26 / " + Folder.File("fs") + " rw,nosuid shared:4 - " + AType + " " + AType +
               " " + AOptions + "\n";
    }
};

TEST_F(ControlGroupTest, TheLimitCountsWhatTheKernelCanReclaim) {
    // v2: the session's group allows 1000 MiB and uses 900, of which 500 is file pages that the
    // kernel can drop: 600 MiB left. The group above allows 2000 and uses 1500 (200 dropable).
    Put("fs/memory.max", "max\n");
    Put("fs/user/memory.max", std::to_string(2000ull << 20));
    Put("fs/user/memory.current", std::to_string(1500ull << 20));
    Put("fs/user/memory.stat", "anon 1\nfile 2\ninactive_file " + std::to_string(200ull << 20));
    Put("fs/user/app/memory.max", std::to_string(1000ull << 20));
    Put("fs/user/app/memory.current", std::to_string(900ull << 20));
    Put("fs/user/app/memory.stat", "active_file 7\ninactive_file " + std::to_string(500ull << 20));
    Put("fs/user/app/deeper/memory.max", "max");
    Put("fs/user/app/deeper/memory.current", "12345");
    const std::string V2 = Mount("cgroup2", "rw,nsdelegate");
    // Each group from the process's own up to the root gives its limit minus (usage −
    // inactive_file), and the smallest wins. app gives 1000 − (900 − 500) = 600 and user gives
    // 2000 − (1500 − 200) = 700. "deeper" and the root say "max", so they add no limit.
    EXPECT_EQ(ControlGroupMemoryLeft("0::/user/app/deeper\n", V2), 600ull << 20);
    // The group above is the tighter one once the session's own pages are all in use.
    Put("fs/user/app/memory.stat", "inactive_file 0");
    // app now gives 1000 − 900 = 100, below user's 700.
    EXPECT_EQ(ControlGroupMemoryLeft("0::/user/app\n", V2), 100ull << 20);
    Put("fs/user/memory.current", std::to_string(3000ull << 20));
    // Only user is on this path: 2000 − (3000 − 200) falls below zero and is clamped to 0.
    EXPECT_EQ(ControlGroupMemoryLeft("0::/user\n", V2), 0u) << "over the limit";
    // No limit anywhere, or no hierarchy mounted.
    EXPECT_EQ(ControlGroupMemoryLeft("0::/\n", V2), ~std::uint64_t{0});
    EXPECT_EQ(ControlGroupMemoryLeft("0::/user/app\n", ""), ~std::uint64_t{0});

    // v1: the memory controller's own hierarchy, usage less the inactive file pages.
    Put("fs/box/memory.limit_in_bytes", std::to_string(800ull << 20));
    Put("fs/box/memory.usage_in_bytes", std::to_string(700ull << 20));
    Put("fs/box/memory.stat", "cache 5\ntotal_inactive_file " + std::to_string(300ull << 20));
    const std::string V1 = Mount("cgroup", "rw,memory");
    // The /proc/self/cgroup line naming the memory controller is chosen. box gives 800 − (700 −
    // 300) = 400, and the cache line is ignored.
    EXPECT_EQ(ControlGroupMemoryLeft("12:cpu,cpuacct:/other\n4:memory:/box\n", V1), 400ull << 20);
    Put("fs/box/memory.stat", "hierarchical_memory_limit " + std::to_string(500ull << 20) +
                                  "\ntotal_inactive_file " + std::to_string(300ull << 20));
    // A hierarchical_memory_limit in memory.stat is also a limit: 500 − 400 = 100 is tighter than
    // 400.
    EXPECT_EQ(ControlGroupMemoryLeft("4:memory:/box\n", V1), 100ull << 20);
    EXPECT_EQ(ControlGroupMemoryLeft("4:memory:/box\n", Mount("cgroup", "rw,cpu")),
              ~std::uint64_t{0})
        << "a hierarchy without the memory controller";
}

} // namespace
