// SPDX-License-Identifier: MIT
#include "platform/picture_file.h"
#include "platform/png_reader.h"
#include "tests/core/temporary_folder.h"
#include "tests/platform/load_error.h"
#include "tests/platform/png_test_pictures.h"
#include "tools/bmp_writer.h"

#include <QBuffer>
#include <QImageReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

const char *const NotValid = "PNG image is not valid";
const char *const OutOfMemory = "Not enough memory for a 1000000 x 1000000 picture (3.6 TiB)";

class PictureFileTest : public ::testing::Test {
protected:
    TTemporaryFolder Folder;

    QString Write(const char *AName, const std::string &ABytes) const {
        std::ofstream(Folder.File(AName), std::ios::binary) << ABytes;
        return QString::fromStdString(Folder.File(AName));
    }
};

class PngCaseTest : public PictureFileTest, public ::testing::WithParamInterface<TPngCase> {};

TEST_P(PngCaseTest, OpensWithItsPixelsAndKeepsItsKind) {
    const TPngCase &Case = GetParam();
    const QImage Picture = LoadPictureFile(Write("capture.png", PngFile(Case, 37, 23))).Picture;
    EXPECT_EQ(Picture.format(), Case.Kept);
    EXPECT_EQ(Picture.convertToFormat(QImage::Format_ARGB32), PngPicture(Case, 37, 23));
}

INSTANTIATE_TEST_SUITE_P(PngCases, PngCaseTest, ::testing::ValuesIn(PngCases()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(PictureFileTest, TheContentDecidesNotTheName) {
    const TPngCase &Rgb = PngCases()[7];
    const QImage FromPng = LoadPictureFile(Write("capture.bmp", PngFile(Rgb, 5, 3))).Picture;
    EXPECT_EQ(FromPng.convertToFormat(QImage::Format_ARGB32), PngPicture(Rgb, 5, 3));

    bmp::THeader Header;
    Header.Width = 2;
    Header.Height = 1;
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
    EXPECT_TRUE(LoadPictureFile(Write("empty.png", "")).Picture.isNull());
}

// A PNG with its IHDR replaced.
std::string WithHeader(std::uint32_t AWidth, std::uint32_t AHeight, std::uint8_t ABitDepth,
                       std::uint8_t AColourType) {
    const std::string Good = PngFile(PngCases()[7], 4, 4);
    const std::string Header = png::HeaderChunk(AWidth, AHeight, ABitDepth, AColourType, false);
    return png::Signature() + Header + Good.substr(png::Signature().size() + Header.size());
}

TEST_F(PictureFileTest, DamagedFilesAreRefusedWithAClearMessage) {
    const std::string Good = PngFile(PngCases()[7], 64, 48);
    const std::size_t IdatData = Good.find("IDAT") + 4;
    std::string BadIdatCrc = Good;
    BadIdatCrc[Good.size() - 12 - 1] ^= 0x01; // the IDAT CRC's last byte
    // Damaged compressed data under a right CRC.
    const std::size_t IdatSize =
        (std::uint8_t(Good[IdatData - 8]) << 24 | std::uint8_t(Good[IdatData - 7]) << 16 |
         std::uint8_t(Good[IdatData - 6]) << 8 | std::uint8_t(Good[IdatData - 5]));
    std::string Pixels = Good.substr(IdatData, IdatSize);
    Pixels[20] ^= 0x55;
    const std::string BadIdatData = Good.substr(0, IdatData - 8) + png::Chunk("IDAT", Pixels) +
                                    Good.substr(IdatData + IdatSize + 4);
    std::string BadHeaderCrc = Good;
    BadHeaderCrc[8 + 8 + 13] ^= 0x01;

    const struct {
        const char *Name;
        std::string Bytes;
        const char *Message;
    } Cases[] = {
        {"signature only", png::Signature(), NotValid},
        {"cut after the header", Good.substr(0, 8 + 25), NotValid},
        {"cut inside the pixels", Good.substr(0, IdatData + 100), NotValid},
        {"no end chunk", Good.substr(0, Good.size() - 12), NotValid},
        {"wrong IDAT CRC", BadIdatCrc, NotValid},
        {"damaged pixel data", BadIdatData, NotValid},
        {"wrong IHDR CRC", BadHeaderCrc, NotValid},
        {"RGB of 4 bits", WithHeader(4, 4, 4, png::ctRgb), NotValid},
        {"no width", WithHeader(0, 4, 8, png::ctRgb), NotValid},
        {"wider than PNG readers take", WithHeader(1'000'001, 1, 8, png::ctRgb), NotValid},
        {"a million pixels square", WithHeader(1'000'000, 1'000'000, 8, png::ctRgba), OutOfMemory},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(LoadError(Write("bad.png", Case.Bytes)), Case.Message) << Case.Name;
}

TEST(PngMemoryTest, ThePictureMustFitBeforeItIsDecoded) {
    // 1000 x 1000 RGB takes 4 bytes a pixel in memory; 16-bit grey 2 while decoded and 1 after.
    for (const auto &[Case, Bytes] :
         {std::pair{PngCases()[7], 4'000'000u}, std::pair{PngCases()[6], 3'000'000u}}) {
        QByteArray File = QByteArray::fromStdString(PngFile(Case, 1000, 1000));
        QBuffer Tight(&File), Enough(&File);
        ASSERT_TRUE(Tight.open(QIODevice::ReadOnly) && Enough.open(QIODevice::ReadOnly));
        try {
            DecodePng(Tight, {.MemoryLimit = Bytes - 1});
            ADD_FAILURE() << Case.Name << ": no error";
        } catch (const std::exception &AError) {
            EXPECT_THAT(AError.what(),
                        ::testing::StartsWith("Not enough memory for a 1000 x 1000 picture ("))
                << Case.Name;
        }
        EXPECT_EQ(DecodePng(Enough, {.MemoryLimit = Bytes}).Picture.size(), QSize(1000, 1000))
            << Case.Name;
    }
}

TEST_F(PictureFileTest, ALargeCaptureOpensPastQtsAllocationLimit) {
    // 16000 x 12000 RGB is 768 MB in memory, above Qt's default limit (128 MiB in Qt 6.4,
    // 256 MiB later).
    const int DefaultLimit = QImageReader::allocationLimit();
    ASSERT_GT(DefaultLimit, 0);
    ASSERT_LT(DefaultLimit, 768);
    png::TPicture Large;
    Large.Width = 16000;
    Large.Height = 12000;
    Large.Row = [](std::uint32_t AY, std::uint16_t *ASamples) {
        for (std::uint32_t X = 0; X < 16000; ++X, ASamples += 3)
            ASamples[0] = ASamples[1] = ASamples[2] = (X / 100 + AY / 100) % 2 == 0 ? 0 : 160;
    };
    const QImage Picture = LoadPictureFile(Write("large.png", png::EncodeFile(Large))).Picture;
    ASSERT_EQ(Picture.size(), QSize(16000, 12000));
    EXPECT_EQ(Picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(Picture.pixel(15999, 11999), qRgb(0, 0, 0));
    EXPECT_EQ(Picture.pixel(15800, 11999), qRgb(160, 160, 160));
    EXPECT_EQ(QImageReader::allocationLimit(), DefaultLimit) << "raised for the one read only";
}

} // namespace
