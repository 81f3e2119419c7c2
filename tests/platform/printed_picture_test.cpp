// SPDX-License-Identifier: MIT
#include "tests/platform/print_output_check.h"

#include "platform/printing/printed_picture.h"

#include <gtest/gtest.h>

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

QImage Rgb32(const QImage &APicture) {
    return APicture.convertToFormat(QImage::Format_RGB32);
}

QImage Inverted(const QImage &APicture) {
    QImage Result = Rgb32(APicture);
    Result.invertPixels();
    return Result;
}

struct TPictureCase {
    const char *Name;
    TPictureKind Kind;
};

void PrintTo(const TPictureCase &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

class PrintedPicture : public testing::TestWithParam<TPictureCase> {};

// Without the negative every pixel keeps its colour; with it every colour is inverted. A 1-bit
// picture always goes to the page black first and 1 bit deep, the only way a PDF keeps it so.
TEST_P(PrintedPicture, KeepsOrInvertsEveryColour) {
    const QImage Picture = MakeTestPicture(40, 30, GetParam().Kind);
    for (const bool Negative : {false, true}) {
        const QImage Printed = PictureAsPrinted(Picture, Negative);
        EXPECT_EQ(Printed.size(), Picture.size());
        EXPECT_EQ(Printed.depth(), Picture.depth()) << Negative;
        if (Picture.depth() == 1) {
            EXPECT_EQ(Printed.colorTable(), (QList<QRgb>{Black, White})) << Negative;
        }
        EXPECT_EQ(Rgb32(Printed), Negative ? Inverted(Picture) : Rgb32(Picture)) << Negative;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PrintedPicture,
    testing::Values(TPictureCase{"Rgb24", TPictureKind::Rgb24},
                    TPictureCase{"Indexed8", TPictureKind::Indexed8},
                    TPictureCase{"OneBitWhiteFirst", TPictureKind::OneBit},
                    TPictureCase{"OneBitBlackFirst", TPictureKind::OneBitBlackFirst}),
    [](const testing::TestParamInfo<TPictureCase> &AInfo) { return AInfo.param.Name; });

// The negative of an indexed picture is its colour table inverted over the very same pixels,
// which stay valid whatever later happens to the picture it came from.
TEST(PrintedPictureNegative, SharesTheIndexedPicturesPixels) {
    QImage Picture = MakeTestPicture(400, 300, TPictureKind::Indexed8);
    const QImage Expected = Inverted(Picture);
    const QImage Negative = PictureAsPrinted(Picture, true);
    EXPECT_EQ(Negative.constBits(), std::as_const(Picture).constBits());
    EXPECT_EQ(Negative.format(), QImage::Format_Indexed8);

    Picture.fill(0);
    Picture = QImage();
    EXPECT_EQ(Rgb32(Negative), Expected);

    // A 1-bit picture white first needs no copy for its negative either: black first is its own.
    const QImage WhiteFirst = MakeTestPicture(64, 8, TPictureKind::OneBit);
    EXPECT_EQ(PictureAsPrinted(WhiteFirst, true).constBits(), WhiteFirst.constBits());
}

// Without any option the picture is drawn exactly as before: the same image, not a copy.
TEST(PrintedPictureDefault, IsThePictureItself) {
    for (const TPictureKind Kind :
         {TPictureKind::Rgb24, TPictureKind::Indexed8, TPictureKind::OneBitBlackFirst}) {
        const QImage Picture = MakeTestPicture(40, 30, Kind);
        EXPECT_EQ(PictureAsPrinted(Picture, false).cacheKey(), Picture.cacheKey());
    }
    // Other colour tables of two colours go to the page as they are, inverted for a negative.
    QImage Coloured = MakeTestPicture(40, 30, TPictureKind::OneBitBlackFirst);
    Coloured.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 90)});
    EXPECT_EQ(PictureAsPrinted(Coloured, false).colorTable(), Coloured.colorTable());
    EXPECT_EQ(PictureAsPrinted(Coloured, true).colorTable(),
              (QList<QRgb>{qRgb(55, 255, 255), qRgb(255, 255, 165)}));
    EXPECT_TRUE(PictureAsPrinted(QImage(), true).isNull());
}

} // namespace
