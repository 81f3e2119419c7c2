// SPDX-License-Identifier: MIT
#include "platform/pictures/bmp_reader.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/picture_memory.h"
#include "tests/core/child_process.h"
#include "tests/core/temporary_folder.h"
#include "tests/platform/load_error.h"
#include "tools/bmp_writer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stop_token>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bmp::THeader;

// All bits set, the largest 64-bit value, which serves as an unbounded memory limit.
constexpr std::uint64_t NoLimit = ~std::uint64_t{0};

// Decodes with only a memory limit set and keeps nothing of the result but the picture.
QImage Decoded(const std::string &AFile, std::uint64_t AMemoryLimit = NoLimit) {
    return DecodeBitmap(AFile.data(), AFile.size(), {.MemoryLimit = AMemoryLimit}).Picture;
}

// 16 colours that differ in every channel, 0x00RRGGBB as stored in a colour table.
const std::vector<std::uint32_t> Colours = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x405060, 0x708090,
    0xA0B0C0, 0xD0E0F0, 0x123456, 0x654321, 0xABCDEF, 0xFEDCBA, 0x0F1E2D, 0x3C4B5A};

// A 5 x 3 picture of palette indexes, top row first: an odd width pads every row.
const std::vector<std::uint32_t> Indexes4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Fifteen indexes of 0 or 1 for the 1-bit files, in the same 5 x 3 layout as Indexes4.
const std::vector<std::uint32_t> Indexes1 = {1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1};

// The first ACount entries. ACount must not exceed AAll's size.
std::vector<std::uint32_t> Prefix(const std::vector<std::uint32_t> &AAll, std::size_t ACount) {
    return {AAll.begin(), AAll.begin() + static_cast<std::ptrdiff_t>(ACount)};
}

// Turns indexes into opaque colours. An index past a short palette becomes black, so with 6
// colours index 7 gives qRgb(0, 0, 0), as the short-palette variants expect.
std::vector<QRgb> Lookup(const std::vector<std::uint32_t> &AIndexes,
                         const std::vector<std::uint32_t> &APalette) {
    std::vector<QRgb> Result;
    for (std::uint32_t Index : AIndexes)
        Result.push_back(Index < APalette.size() ? 0xFF000000u | APalette[Index] : qRgb(0, 0, 0));
    return Result;
}

// Sets only the header fields named here; every other field keeps THeader's default.
THeader Header(std::uint32_t AHeaderSize, int AWidth, int AHeight, int ABitCount,
               std::uint32_t ACompression = bmp::cmRgb) {
    THeader Result;
    Result.HeaderSize = AHeaderSize;
    Result.Width = AWidth;
    Result.Height = AHeight;
    Result.BitCount = static_cast<std::uint16_t>(ABitCount);
    Result.Compression = ACompression;
    return Result;
}

// An indexed file of the 5 x 3 picture.
std::string Indexed(std::uint32_t AHeaderSize, int ABitCount, bool ATopDown = false,
                    std::size_t AColours = 0) {
    // A negative height marks a top-down file, stored top row first.
    THeader H = Header(AHeaderSize, 5, ATopDown ? -3 : 3, ABitCount);
    // Without AColours the palette has 2^bits entries, capped at 16 because Colours has 16. That
    // gives 2 entries for 1 bit and 16 for 4 or 8 bits.
    H.Palette =
        Prefix(Colours, AColours != 0 ? AColours : std::min<std::size_t>(16, 1u << ABitCount));
    return bmp::EncodeFile(
        H, bmp::PackPixels(ABitCount, 5, ABitCount == 1 ? Indexes1 : Indexes4, ATopDown));
}

// A file of direct colours: 2 x 2 pixels holding the given stored values, top row first.
std::string Direct(THeader AHeader, const std::vector<std::uint32_t> &AValues) {
    // Width and height become 2 x 2 whatever AHeader held, and only the sign of the height is
    // kept. Callers therefore pass 0 or -1 as the height.
    AHeader.Width = 2;
    AHeader.Height = AHeader.Height < 0 ? -2 : 2;
    return bmp::EncodeFile(AHeader,
                           bmp::PackPixels(AHeader.BitCount, 2, AValues, AHeader.Height < 0));
}

// Masks come in the order red, green, blue, alpha. The default compression is bitfields, so the
// masks are in force.
THeader Masked(std::uint32_t AHeaderSize, int ABitCount, std::array<std::uint32_t, 4> AMasks,
               std::uint32_t ACompression = bmp::cmBitfields) {
    THeader Result = Header(AHeaderSize, 2, 2, ABitCount, ACompression);
    Result.Masks = AMasks;
    return Result;
}

// Only a bit count of 8 chooses RLE8; any other count gets RLE4. All 16 colours go into the
// palette.
std::string Rle(int ABitCount, int AWidth, int AHeight, std::vector<bmp::TRleCommand> ACommands) {
    THeader H = Header(40, AWidth, AHeight, ABitCount, ABitCount == 8 ? bmp::cmRle8 : bmp::cmRle4);
    H.Palette = Colours;
    return bmp::EncodeFile(H, bmp::EncodeRle(ABitCount, ACommands));
}

// One decodable file with its expected width, pixels and QImage format. The height follows from
// the number of pixels divided by the width.
struct TVariant {
    const char *Name;
    std::string File;
    int Width;
    std::vector<QRgb> Expected; // top row first
    QImage::Format Format;
};

// Names the case in gtest output instead of dumping the file's bytes.
void PrintTo(const TVariant &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

std::vector<TVariant> Variants() {
    using namespace bmp;
    const std::vector<QRgb> Picture4 = Lookup(Indexes4, Colours);
    const std::vector<QRgb> Picture1 = Lookup(Indexes1, Colours);
    const auto I8 = QImage::Format_Indexed8;
    const auto Rgb32 = QImage::Format_RGB32;
    const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255);
    // Opaque forms of the first five palette entries, used by the run-length rows.
    const QRgb C0 = 0xFF000000u | Colours[0], C1 = 0xFF000000u | Colours[1],
               C2 = 0xFF000000u | Colours[2], C3 = 0xFF000000u | Colours[3],
               C4 = 0xFF000000u | Colours[4];

    // A 12-byte core header with a 6-entry palette, fewer than the 256 entries its 8 bits allow.
    THeader ShortCore = Header(12, 5, 3, 8);
    ShortCore.Palette = Prefix(Colours, 6);
    THeader OffsetGap = Header(40, 5, 3, 8);
    OffsetGap.Palette = Colours;
    // The pixel offset lies 10 bytes past the file header, info header and 16-entry palette: 14 +
    // 40 + 64 + 10 = 128. The expected pixels show that the pixels are read from the offset, not
    // from the end of the palette.
    OffsetGap.PixelOffset = 14 + 40 + 16 * 4 + 10;
    // bfOffBits cuts a declared 16-entry table to 9 entries.
    THeader OffsetCutsTable = Header(40, 5, 3, 8);
    OffsetCutsTable.Palette = Prefix(Colours, 9);
    // ColoursUsed claims 16 entries but only 9 are written. The expected pixels use 9 colours, so
    // the pixel offset ends the table.
    OffsetCutsTable.ColoursUsed = 16;
    THeader NoOffset = Header(40, 5, 3, 4);
    NoOffset.Palette = Colours;
    std::string NoOffsetFile = EncodeFile(NoOffset, PackPixels(4, 5, Indexes4, false));
    // Zeroes the 32-bit pixel offset at byte 10 of the file header. The expected pixels are those
    // of the intact file.
    Put32(NoOffsetFile, 10, 0);
    // V5 masks in ARGB order with a negative height, for a top-down 32-bit file.
    THeader TopDownV5 = Masked(124, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    TopDownV5.Height = -2;
    // 5-6-5 masks stored with plain RGB compression. The row using this header expects 5-5-5
    // results, so the masks are ignored.
    THeader Rgb565InV5 = Masked(124, 16, {0xF800, 0x07E0, 0x001F, 0}, cmRgb);

    // The expected formats show 1-bit files decoding as Mono, 4-bit, 8-bit and run-length files as
    // Indexed8, 24-bit files as RGB888, and 16-bit and 32-bit files as RGB32.
    return {
        {"OneBitInfo", Indexed(40, 1), 5, Picture1, QImage::Format_Mono},
        {"OneBitCore", Indexed(12, 1), 5, Picture1, QImage::Format_Mono},
        {"OneBitTopDown", Indexed(40, 1, true), 5, Picture1, QImage::Format_Mono},
        {"FourBitInfo", Indexed(40, 4), 5, Picture4, I8},
        {"FourBitCore", Indexed(12, 4), 5, Picture4, I8},
        {"FourBitOs2Short", Indexed(16, 4), 5, Picture4, I8},
        {"FourBitOs2Full", Indexed(64, 4), 5, Picture4, I8},
        {"FourBitShortPalette", Indexed(40, 4, false, 6), 5, Lookup(Indexes4, Prefix(Colours, 6)),
         I8},
        {"FourBitNoPixelOffset", NoOffsetFile, 5, Picture4, I8},
        {"EightBitInfo", Indexed(40, 8), 5, Picture4, I8},
        {"EightBitTopDown", Indexed(40, 8, true), 5, Picture4, I8},
        {"EightBitV2", Indexed(52, 8), 5, Picture4, I8},
        {"EightBitV3", Indexed(56, 8), 5, Picture4, I8},
        {"EightBitV4", Indexed(108, 8), 5, Picture4, I8},
        {"EightBitV5", Indexed(124, 8, true), 5, Picture4, I8},
        {"EightBitShortPalette", Indexed(40, 8, false, 3), 5, Lookup(Indexes4, Prefix(Colours, 3)),
         I8},
        {"EightBitCoreShortPalette", EncodeFile(ShortCore, PackPixels(8, 5, Indexes4, false)), 5,
         Lookup(Indexes4, Prefix(Colours, 6)), I8},
        {"EightBitGapBeforePixels", EncodeFile(OffsetGap, PackPixels(8, 5, Indexes4, false)), 5,
         Picture4, I8},
        {"EightBitOffsetCutsTable", EncodeFile(OffsetCutsTable, PackPixels(8, 5, Indexes4, false)),
         5, Lookup(Indexes4, Prefix(Colours, 9)), I8},
        {"TwentyFourBit",
         Direct(Header(40, 0, 0, 24), {0x123456, 0xFFFFFF, 0x000000, 0xFF0080}),
         2,
         {0xFF123456, White, Black, 0xFFFF0080},
         QImage::Format_RGB888},
        {"TwentyFourBitTopDown",
         Direct(Header(40, 0, -1, 24), {0x123456, 0xFFFFFF, 0x000000, 0xFF0080}),
         2,
         {0xFF123456, White, Black, 0xFFFF0080},
         QImage::Format_RGB888},
        {"TwentyFourBitCore",
         Direct(Header(12, 0, 0, 24), {0x123456, 0xFFFFFF, 0x000000, 0xABCDEF}),
         2,
         {0xFF123456, White, Black, 0xFFABCDEF},
         QImage::Format_RGB888},
        // 5-5-5: 16 of 31 is 131.6, rounded to 132.
        {"SixteenBitDefault",
         Direct(Header(40, 0, 0, 16), {0x7FFF, 0x7C00, 0x03E0, 0x0010}),
         2,
         {White, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 132)},
         Rgb32},
        {"SixteenBitMasksIgnoredWithoutBitfields",
         Direct(Rgb565InV5, {0x7FFF, 0x7C00, 0x03E0, 0}),
         2,
         {White, qRgb(255, 0, 0), qRgb(0, 255, 0), Black},
         Rgb32},
        // 5-6-5: 32 of 63 is 129.5, rounded to 130.
        {"SixteenBit565",
         Direct(Masked(40, 16, {0xF800, 0x07E0, 0x001F, 0}), {0xFFFF, 0xF800, 0x0400, 0x001F}),
         2,
         {White, qRgb(255, 0, 0), qRgb(0, 130, 0), qRgb(0, 0, 255)},
         Rgb32},
        {"SixteenBit444InV4",
         Direct(Masked(108, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}),
                {0x0FFF, 0xF123, 0x0800, 0x000F}),
         2,
         {White, qRgb(17, 34, 51), qRgb(136, 0, 0), qRgb(0, 0, 255)},
         Rgb32},
        {"SixteenBitAlphaBitfields",
         Direct(Masked(40, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, cmAlphaBitfields),
                {0xFFFF, 0x7C00, 0x83E0, 0x0000}),
         2,
         {White, qRgb(255, 0, 0), qRgb(0, 255, 0), Black},
         Rgb32},
        {"ThirtyTwoBitDefaultIgnoresTopByte",
         Direct(Header(40, 0, 0, 32), {0x00123456, 0xFFFFFFFF, 0x7F000000, 0x01ABCDEF}),
         2,
         {0xFF123456, White, Black, 0xFFABCDEF},
         Rgb32},
        {"ThirtyTwoBitShiftedMasks",
         Direct(Masked(40, 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}),
                {0x12345600, 0xFFFFFFFF, 0x000000FF, 0xABCDEF00}),
         2,
         {0xFF123456, White, Black, 0xFFABCDEF},
         Rgb32},
        // 10 bits a channel: 512 of 1023 is 127.6, rounded to 128.
        {"ThirtyTwoBit101010InV3",
         Direct(Masked(56, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}),
                {0x3FFFFFFF, 0x20000000, 0x000FFC00, 0x00000001}),
         2,
         {White, qRgb(128, 0, 0), qRgb(0, 255, 0), Black},
         Rgb32},
        {"ThirtyTwoBitWideAndNarrow",
         Direct(Masked(52, 32, {0xFFFF0000, 0x0000F000, 0x00000001, 0}),
                {0xFFFFF001, 0x80000000, 0x00008000, 0x00000001}),
         2,
         {White, qRgb(128, 0, 0), qRgb(0, 136, 0), qRgb(0, 0, 255)},
         Rgb32},
        {"ThirtyTwoBitAlphaBitfieldsAlphaIgnored",
         Direct(Masked(40, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, cmAlphaBitfields),
                {0x00123456, 0xFFFFFFFF, 0x80000000, 0x7FABCDEF}),
         2,
         {0xFF123456, White, Black, 0xFFABCDEF},
         Rgb32},
        {"ThirtyTwoBitTopDownV5",
         Direct(TopDownV5, {0x00123456, 0xFFFFFFFF, 0x80000000, 0x7FABCDEF}),
         2,
         {0xFF123456, White, Black, 0xFFABCDEF},
         Rgb32},
        // Bottom row first: a run, an odd absolute run (padded), end of line; a delta skipping
        // a pixel and a row; a run cut at the right edge; end of bitmap before the top row.
        {"Rle8",
         Rle(8, 5, 4,
             {Run(2, 1), Absolute({2, 3, 4}), EndOfLine(), Delta(1, 1), Run(9, 2), EndOfLine(),
              Run(1, 3), EndOfBitmap()}),
         5,
         {C3, C0, C0, C0, C0,  //
          C0, C2, C2, C2, C2,  //
          C0, C0, C0, C0, C0,  //
          C1, C1, C2, C3, C4}, //
         I8},
        // Runs alternate the two indexes of their byte; an absolute run of 5 takes 3 bytes and
        // a pad byte; an absolute run cut at the right edge.
        {"Rle4",
         Rle(4, 5, 3,
             {Run(3, 0x12), Run(2, 0x30), EndOfLine(), Absolute({4, 3, 2, 1, 4}), EndOfLine(),
              Delta(3, 0), Absolute({1, 2, 3, 4}), EndOfBitmap()}),
         5,
         {C0, C0, C0, C1, C2, //
          C4, C3, C2, C1, C4, //
          C1, C2, C1, C3, C0},
         I8},
        // The runs reach the last row and stop without an end of bitmap.
        {"Rle8WithoutEndOfBitmap",
         Rle(8, 2, 2, {Run(2, 1), EndOfLine(), Run(2, 2), EndOfLine()}),
         2,
         {C2, C2, C1, C1},
         I8},
        {"Rle8DeltaLeavesImage",
         Rle(8, 2, 2, {Run(1, 1), Delta(0, 9), Run(2, 2)}),
         2,
         {C0, C0, C1, C0},
         I8},
    };
}

class BitmapVariantTest : public ::testing::TestWithParam<TVariant> {};

TEST_P(BitmapVariantTest, DecodesToExpectedPixels) {
    const TVariant &Variant = GetParam();
    const QImage Image = Decoded(Variant.File);
    // The height is derived from the row: 15 expected pixels at width 5 make 3 rows.
    const int Height = static_cast<int>(Variant.Expected.size()) / Variant.Width;
    // ASSERT stops the test on a wrong size, so pixel() is never read out of range below.
    ASSERT_EQ(Image.size(), QSize(Variant.Width, Height));
    EXPECT_EQ(Image.format(), Variant.Format);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Variant.Width; ++X)
            EXPECT_EQ(Image.pixel(X, Y), Variant.Expected[Y * Variant.Width + X])
                << "at " << X << ", " << Y;
}

// The lambda names each instance after its row, so every Name must be unique and usable as a gtest
// name.
INSTANTIATE_TEST_SUITE_P(Variants, BitmapVariantTest, ::testing::ValuesIn(Variants()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// A valid 24-bit 2 x 2 file, 40-byte header: pixels at 54.
std::string Valid24() {
    // Pixels start at 14 + 40 = 54. The damage rows patch this layout at fixed offsets: 10 pixel
    // offset, 14 header size, 18 width, 22 height, 26 planes, 28 bit count, 30 compression.
    return Direct(Header(40, 0, 0, 24), {1, 2, 3, 4});
}

// Overwrites a copy at AOffset with ABytes bytes. Any width other than 2 writes 4 bytes.
std::string Patched(std::string AFile, std::size_t AOffset, std::uint32_t AValue, int ABytes = 4) {
    if (ABytes == 2)
        bmp::Put16(AFile, AOffset, static_cast<std::uint16_t>(AValue));
    else
        bmp::Put32(AFile, AOffset, AValue);
    return AFile;
}

// A damaged file and the exact what() text its decoding must throw.
struct TDamage {
    const char *Name;
    std::string File;
    const char *Message;
};

void PrintTo(const TDamage &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

// Rows expect Invalid when the fields themselves are wrong, and ReadError when the file ends
// before the data its fields promise.
const char *const Invalid = "Bitmap image is not valid";
const char *const ReadError = "Stream read error";

std::vector<TDamage> Damages() {
    using namespace bmp;
    const std::string Good = Valid24();
    std::string NotBm = Good;
    // Any first byte other than 'B' breaks the signature.
    NotBm[0] = 'X';
    // Claims 30000 x 30000 at 8 bits, yet only 100 pixel bytes follow, so the expected error is a
    // read error rather than a refusal of the size.
    THeader Huge = Header(40, 30000, 30000, 8);
    Huge.Palette = Colours;
    // replace(30, 1, 1, c) overwrites the low byte of the compression field, giving the mismatch
    // each row's name states. A height of 0x80000000 is the most negative 32-bit value. 70000 x
    // 70000 at 24 bits is about 14.7 GB of pixel data. The cut rows keep 5 and 3 bytes after the
    // 64-byte palette, ending inside the command they name.
    return {
        {"NotBm", NotBm, Invalid},
        {"IconHeader", std::string("\0\0\1\0\1\0\20\20\0\0\1\0\4\0\50\1\0\0", 18), Invalid},
        {"TwoPlanes", Patched(Good, 26, 2, 2), Invalid},
        {"ZeroPlanes", Patched(Good, 26, 0, 2), Invalid},
        {"BitCount2", Patched(Good, 28, 2, 2), Invalid},
        {"BitCount0", Patched(Good, 28, 0, 2), Invalid},
        {"BitCount48", Patched(Good, 28, 48, 2), Invalid},
        {"UnknownCompression", Patched(Good, 30, 7), Invalid},
        {"Jpeg", Direct(Header(40, 0, 0, 24, cmJpeg), {1, 2, 3, 4}), Invalid},
        {"Png", Direct(Header(40, 0, 0, 32, cmPng), {1, 2, 3, 4}), Invalid},
        {"Cmyk", Patched(Good, 30, 11), Invalid},
        {"Rle8WithFourBits", Rle(4, 2, 2, {EndOfBitmap()}).replace(30, 1, 1, '\1'), Invalid},
        {"Rle4WithEightBits", Rle(8, 2, 2, {EndOfBitmap()}).replace(30, 1, 1, '\2'), Invalid},
        {"RleTopDown", Patched(Rle(8, 2, 2, {EndOfBitmap()}), 22, static_cast<std::uint32_t>(-2)),
         Invalid},
        {"BitfieldsWith24Bits", Patched(Good, 30, cmBitfields), Invalid},
        {"BitfieldsWith8Bits", Patched(Indexed(40, 8), 30, cmBitfields), Invalid},
        {"Os2HuffmanCompression", Patched(Indexed(64, 1), 30, 3), Invalid},
        {"Os2Rle24", Patched(Indexed(64, 8), 30, 4), Invalid},
        {"WidthZero", Patched(Good, 18, 0), Invalid},
        {"HeightZero", Patched(Good, 22, 0), Invalid},
        {"WidthNegative", Patched(Good, 18, static_cast<std::uint32_t>(-2)), Invalid},
        {"HeightMinimum", Patched(Good, 22, 0x80000000u), Invalid},
        {"CoreWidthZero", Patched(Indexed(12, 8), 18, 0, 2), Invalid},
        {"DibOver4GiB", Patched(Patched(Good, 18, 70000), 22, 70000), Invalid},
        {"HeaderSize11", Patched(Good, 14, 11), Invalid},
        {"HeaderSize15", Patched(Good, 14, 15), Invalid},
        {"HeaderSize65", Patched(Good, 14, 65), Invalid},
        {"HeaderSize125", Patched(Good, 14, 125), Invalid},
        {"OffsetInsideHeader", Patched(Good, 10, 30), Invalid},
        {"OverlappingMasks", Direct(Masked(40, 16, {0x7C00, 0x07E0, 0x001F, 0}), {1, 2, 3, 4}),
         Invalid},
        {"SplitMask", Direct(Masked(40, 32, {0xF0F00000, 0xFF00, 0xFF, 0}), {1, 2, 3, 4}), Invalid},
        {"MaskOutside16Bits", Direct(Masked(40, 16, {0x1F0000, 0x03E0, 0x001F, 0}), {1, 2, 3, 4}),
         Invalid},
        {"AlphaOverlapsRed",
         Direct(Masked(40, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF800000}, cmAlphaBitfields),
                {1, 2, 3, 4}),
         Invalid},
        {"PixelsOneByteShort", Good.substr(0, Good.size() - 1), ReadError},
        {"PixelOffsetBeyondEnd", Patched(Good, 10, 1000), ReadError},
        {"HugeClaimShortFile", EncodeFile(Huge, std::string(100, '\1')), ReadError},
        {"Rle8EndsMidImage", Rle(8, 2, 2, {Run(2, 1), EndOfLine()}), ReadError},
        {"Rle8NoCommands", Rle(8, 2, 2, {}), ReadError},
        // Found by the fuzzer: no byte at all after the pixel offset.
        {"Rle4NoBytesAfterPixelOffset", Rle(4, 7, 3, {}), ReadError},
        {"Rle8AbsoluteRunCut",
         Rle(8, 5, 2, {Absolute({1, 2, 3, 4, 5})}).substr(0, 14 + 40 + 64 + 5), ReadError},
        {"Rle4DeltaCut", Rle(4, 5, 2, {Delta(1, 0)}).substr(0, 14 + 40 + 64 + 3), ReadError},
    };
}

class BitmapDamageTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(BitmapDamageTest, FailsWithMessage) {
    const TDamage &Damage = GetParam();
    // FAIL returns from the test body, so reaching it means decoding returned without throwing.
    try {
        Decoded(Damage.File);
        FAIL() << "no error";
    } catch (const std::exception &AError) {
        // STREQ compares the texts, not the pointers.
        EXPECT_STREQ(AError.what(), Damage.Message);
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, BitmapDamageTest, ::testing::ValuesIn(Damages()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// Every cut before the last pixel byte, at and around each boundary between the parts.
TEST(BitmapTruncationTest, EveryShortFileIsAReadError) {
    struct TCutFile {
        const char *Name;
        std::string File;
    };
    THeader WithMasks = Masked(40, 16, {0xF800, 0x07E0, 0x001F, 0});
    const std::vector<TCutFile> Files = {
        {"info header, palette", Indexed(40, 8)},
        {"core header, palette", Indexed(12, 4)},
        {"V5 header", Indexed(124, 8)},
        {"masks after header", Direct(WithMasks, {1, 2, 3, 4})},
    };
    // Lengths run from 1 to one byte short of the whole file. Every cut, even one inside the
    // signature or header, must give ReadError and never Invalid.
    for (const TCutFile &Whole : Files)
        for (std::size_t Length = 1; Length < Whole.File.size(); ++Length) {
            const std::string Cut = Whole.File.substr(0, Length);
            try {
                Decoded(Cut);
                // ADD_FAILURE, unlike FAIL, lets the loop go on and report every failing length.
                ADD_FAILURE() << Whole.Name << " cut to " << Length << ": no error";
            } catch (const std::exception &AError) {
                EXPECT_STREQ(AError.what(), ReadError) << Whole.Name << " cut to " << Length;
            }
        }
}

// What a decoding gave, and how far the peak address space rose meanwhile: memory taken counts
// even where no page of it is touched, so a picture allocated before its data was checked shows.
struct TOutcome {
    std::string Result; // the picture's size as "W x H", or the error's message
    // The rise of VmPeak during the decoding, in kilobytes, or 0 when the child reported nothing.
    long GrowthKilobytes;
};

// VmPeak is the highest virtual size the process has reached, in kB. std::stol skips the blanks
// after the colon and stops at " kB". A missing line gives -1.
long PeakAddressSpaceKilobytes() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("VmPeak:"))
            return std::stol(Line.substr(7));
    return -1;
}

// Decodes AFile under the memory limit AMemoryLimit in a child process of its own, so that the
// growth of its peak memory is this decoding's alone.
TOutcome DecodeInChild(const std::string &AFile, std::uint64_t AMemoryLimit) {
    const auto Text = RunInChild([&] {
        const long Before = PeakAddressSpaceKilobytes();
        std::string Result;
        try {
            const QImage Picture = Decoded(AFile, AMemoryLimit);
            Result = std::to_string(Picture.width()) + " x " + std::to_string(Picture.height());
        } catch (const std::exception &AError) {
            Result = AError.what();
        }
        return std::to_string(PeakAddressSpaceKilobytes() - Before) + " " + Result;
    });
    // The child sends "<growth> <result>". Splitting at the first blank keeps the blanks inside
    // the result, as in "8192 x 8192". No text, or no blank, counts as a failed child.
    const auto Space = Text ? Text->find(' ') : std::string::npos;
    if (Space == std::string::npos)
        return {"the child failed", 0};
    return {Text->substr(Space + 1), std::stol(Text->substr(0, Space))};
}

// A hostile file, the memory limit it is decoded under, the exact result expected, and the picture
// bytes a successful read may take.
struct THostile {
    const char *Name;
    std::string File;
    std::uint64_t MemoryLimit;
    std::string Result;
    std::uint64_t PictureBytes = 0; // what a picture read takes; nothing for a refusal
};

void PrintTo(const THostile &ARow, std::ostream *AStream) {
    *AStream << ARow.Name;
}

std::vector<bmp::TRleCommand> Repeated(const bmp::TRleCommand &ACommand, int ACount) {
    return std::vector<bmp::TRleCommand>(static_cast<std::size_t>(ACount), ACommand);
}

std::vector<THostile> Hostiles() {
    using namespace bmp;
    // 16 GiB, so that only the file's own faults stop the decoding.
    constexpr std::uint64_t Plenty = 16ull << 30;
    // 65536 x 65535 at 8 bits claims 65536 * 65535 bytes, 64 KiB short of 4 GiB, with only 100
    // bytes behind the palette.
    THeader Huge8 = Header(40, 65536, 65535, 8);
    Huge8.Palette = Colours;
    // 1000 x 1000 at 24 bits has rows of 3000 bytes, already a multiple of 4, so 3,000,000 bytes
    // fill the pixels exactly. The picture takes the same amount, so a limit of 3,000,000 admits
    // it and one byte less refuses it.
    const std::string Full24 = EncodeFile(Header(40, 1000, 1000, 24), std::string(3'000'000, 'x'));
    // 8192 x 8192 at 8 bits is 64 MiB, hence 64 << 20 as the picture bytes. 33 deltas of 255 rows
    // pass all 8192 rows. 1000 x 1000 at 8 bits is 1,000,000 bytes, so 999,999 refuses it. 65536 x
    // 65535 is about 4.0 GiB, more than the 4000 MiB given.
    return {
        // The 54-byte bomb: a 4-bit run-length header and nothing behind it.
        {"Rle4ClaimingFourGiBWithoutData", Rle(4, 65536, 65535, {}), Plenty, ReadError},
        {"Rle8ClaimingFourGiBWithoutData", Rle(8, 65536, 65535, {}), Plenty, ReadError},
        {"Rle8RowsEndBeforeThePicture", Rle(8, 65536, 65535, Repeated(EndOfLine(), 1000)), Plenty,
         ReadError},
        {"Rle8RunsEndBeforeThePicture", Rle(8, 65536, 65535, Repeated(Run(255, 7), 1000)), Plenty,
         ReadError},
        {"Rle8AbsoluteRunCut",
         Rle(8, 65536, 65535, {Absolute(std::vector<std::uint8_t>(200, 3))})
             .substr(0, 14 + 40 + 64 + 100),
         Plenty, ReadError},
        // Kept at 8 bits a pixel, this picture would take 8 GiB: more than a DIB may hold.
        {"Rle4OverTheDibLimitAtEightBits", Rle(4, 131072, 65535, {EndOfBitmap()}), Plenty, Invalid},
        // Complete run-length files whose picture is mostly untouched: the kernel's zero pages.
        {"Rle8EndOfBitmapAtOnce", Rle(8, 8192, 8192, {EndOfBitmap()}), Plenty, "8192 x 8192",
         64 << 20},
        {"Rle8DeltasToTheEnd", Rle(8, 8192, 8192, Repeated(Delta(255, 255), 33)), Plenty,
         "8192 x 8192", 64 << 20},
        {"Rle8MoreThanTheMemoryThere", Rle(8, 65536, 65535, {EndOfBitmap()}), 4000u << 20,
         "Not enough memory for a 65536 x 65535 picture (4.0 GiB)"},
        {"Rle8AtTheMemoryLimit", Rle(8, 1000, 1000, {EndOfBitmap()}), 1'000'000, "1000 x 1000",
         1'000'000},
        {"Rle8OneBytePastTheMemoryLimit", Rle(8, 1000, 1000, {EndOfBitmap()}), 999'999,
         "Not enough memory for a 1000 x 1000 picture (976.6 KiB)"},
        {"Rle8TooWideForQt", Rle(8, 300'000'000, 1, {EndOfBitmap()}), Plenty,
         "Picture too large: 300000000 x 1"},
        {"EightBitClaimingFourGiBWithoutData", EncodeFile(Huge8, std::string(100, '\1')), Plenty,
         ReadError},
        {"TwentyFourBitAtTheMemoryLimit", Full24, 3'000'000, "1000 x 1000", 3'000'000},
        {"TwentyFourBitPastTheMemoryLimit", Full24, 2'999'999,
         "Not enough memory for a 1000 x 1000 picture (2.9 MiB)"},
    };
}

class BitmapHostileTest : public ::testing::TestWithParam<THostile> {};

TEST_P(BitmapHostileTest, RefusedOrReadInLittleMemory) {
    const THostile &Hostile = GetParam();
    const TOutcome Outcome = DecodeInChild(Hostile.File, Hostile.MemoryLimit);
    EXPECT_EQ(Outcome.Result, Hostile.Result);
    // Taking the claimed picture before its data is checked, or holding it twice, would show
    // as gigabytes here; the picture read once, plus a little, is all a decoding may take.
    // A large picture is mapped afresh and shows whole, untouched as it is: the measure sees
    // what resident memory would not.
    EXPECT_GE(Outcome.GrowthKilobytes, Hostile.PictureBytes >= (32u << 20)
                                           ? static_cast<long>(Hostile.PictureBytes >> 10)
                                           : 0)
        << "the address space was not measured";
    // The upper bound is the picture plus 32 MiB, which is 32 << 10 kilobytes. A refusal has
    // PictureBytes 0 and may grow by only 32 MiB. The lower bound above applies only from 32 MiB:
    // 65536 kB for the 8192 x 8192 rows and 0 for the 1,000,000-byte ones.
    EXPECT_LT(Outcome.GrowthKilobytes, static_cast<long>(Hostile.PictureBytes >> 10) + (32 << 10));
}

INSTANTIATE_TEST_SUITE_P(Hostiles, BitmapHostileTest, ::testing::ValuesIn(Hostiles()),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST(PictureSizeTest, RefusalsNameTheSize) {
    // 65536 * 65535 bytes, exactly what the 8-bit 65536 x 65535 picture takes, so this limit just
    // admits it.
    constexpr std::uint64_t FourGiBLess64KiB = 65536ull * 65535;
    const struct {
        std::int64_t Width, Height;
        QImage::Format Format;
        std::uint64_t MemoryLimit;
        const char *Message; // empty: accepted
    } Cases[] = {
        // Qt takes rows of up to 2^31 - 32 bits.
        {67'108'863, 1, QImage::Format_RGB32, NoLimit, ""},
        {67'108'864, 1, QImage::Format_RGB32, NoLimit, "Picture too large: 67108864 x 1"},
        {70'000'000, 1, QImage::Format_RGB32, NoLimit, "Picture too large: 70000000 x 1"},
        {268'435'455, 1, QImage::Format_Indexed8, NoLimit, "Picture too large: 268435455 x 1"},
        {65536, 65535, QImage::Format_Indexed8, FourGiBLess64KiB, ""},
        {65536, 65535, QImage::Format_Indexed8, FourGiBLess64KiB - 1,
         "Not enough memory for a 65536 x 65535 picture (4.0 GiB)"},
        {16000, 12000, QImage::Format_RGB888, 512u << 20,
         "Not enough memory for a 16000 x 12000 picture (549.3 MiB)"},
        {1024, 1024, QImage::Format_Indexed8, (1u << 20) - 1,
         "Not enough memory for a 1024 x 1024 picture (1.0 MiB)"},
        {1023, 1023, QImage::Format_Indexed8, 0,
         "Not enough memory for a 1023 x 1023 picture (1023.0 KiB)"},
        // Rows of 1-bit pixels take whole 32-bit words.
        {33, 2, QImage::Format_Mono, 15, "Not enough memory for a 33 x 2 picture (0.0 KiB)"},
        {33, 2, QImage::Format_Mono, 16, ""},
    };
    // 67,108,863 RGB32 pixels take 2^31 - 32 bits, and one more pixel is too many. 16000 * 12000 *
    // 3 = 576,000,000 bytes shows as 549.3 MiB. Indexed8 rows of 1023 pad to 1024 bytes, making
    // 1023.0 KiB. Two Mono rows of 33 pixels take two 4-byte words each, 16 bytes in all.
    for (const auto &Case : Cases) {
        std::string Message;
        try {
            // A refusal throws EPictureSize. An empty Message means the call returned.
            CheckPictureSize(Case.Width, Case.Height, Case.Format, Case.MemoryLimit);
        } catch (const EPictureSize &AError) {
            Message = AError.what();
        }
        EXPECT_EQ(Message, Case.Message) << Case.Width << " x " << Case.Height;
    }
}

// Sampled pixels are the whole picture's pixels at every Step-th row and column.
void ExpectSampleOf(const QImage &AWhole, const TPictureRead &ASample, int AStep) {
    // The sample keeps the whole picture's size in Size, while its Picture has (n - 1) / step + 1
    // pixels each way: width 5 at step 5 gives 1.
    ASSERT_EQ(ASample.Size, AWhole.size());
    ASSERT_EQ(ASample.Picture.size(),
              QSize((AWhole.width() - 1) / AStep + 1, (AWhole.height() - 1) / AStep + 1));
    for (int Y = 0; Y < ASample.Picture.height(); ++Y)
        for (int X = 0; X < ASample.Picture.width(); ++X)
            ASSERT_EQ(ASample.Picture.pixel(X, Y), AWhole.pixel(X * AStep, Y * AStep))
                << "at " << X << ", " << Y;
}

TEST(BitmapSampleTest, EveryVariantSamplesAsItDecodes) {
    for (const TVariant &Variant : Variants()) {
        SCOPED_TRACE(Variant.Name);
        const TPictureRead Sample =
            DecodeBitmap(Variant.File.data(), Variant.File.size(), {.Bound = QSize(1, 1)});
        const QImage Whole = Decoded(Variant.File);
        // With a 1 x 1 bound the expected step is the larger side, for example 5 for a 5 x 3
        // picture, which leaves only the top-left pixel.
        ExpectSampleOf(Whole, Sample, std::max(Whole.width(), Whole.height()));
    }
}

// Rows wider than the pieces a sampled row is read in, in every depth.
TEST(BitmapSampleTest, WideRowsAcrossPieces) {
    // Every row is 17001 pixels wide, and 20 rows give the sampling several rows to skip.
    constexpr int Width = 17001, Height = 20;
    for (const int BitCount : {1, 4, 8, 16, 24, 32, -4, -8}) { // negative: run-length
        const int Bits = std::abs(BitCount);
        // Modulus keeps the values within the depth: 2 or 16 indexes, 256 at 8 bits, 0x7FFF from
        // 16 bits up. At 32 bits, multiplying by 0x10203 spreads each value over three bytes, and
        // 0x7FFF * 0x10203 still fits in 32 bits.
        const std::uint32_t Modulus = Bits >= 16 ? 0x7FFF : 1u << Bits;
        std::vector<std::uint32_t> Pixels;
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                Pixels.push_back((static_cast<std::uint32_t>(X) * 7 + Y * 3 + X / 8192) % Modulus *
                                 (Bits == 32 ? 0x10203 : 1));
        THeader H = Header(40, Width, Height, Bits);
        // Indexed depths get at most 16 colours, only 2 at 1 bit.
        if (Bits <= 8)
            H.Palette = Prefix(Colours, std::min<std::size_t>(16, Modulus));
        std::string File;
        if (BitCount < 0) {
            H.Compression = Bits == 8 ? bmp::cmRle8 : bmp::cmRle4;
            File = bmp::EncodeFile(H, bmp::CompressRle(Bits, Width, Pixels));
        } else {
            File = bmp::EncodeFile(H, bmp::PackPixels(Bits, Width, Pixels, false));
        }
        SCOPED_TRACE(BitCount);
        const QImage Whole = Decoded(File);
        ASSERT_EQ(Whole.size(), QSize(Width, Height));
        // A bound of 2500 x 3 on 17001 x 20 expects step 7: (17000 / 7) + 1 = 2429 columns and (19
        // / 7) + 1 = 3 rows. Step 6 would give 2834 columns, over the bound.
        ExpectSampleOf(Whole, DecodeBitmap(File.data(), File.size(), {.Bound = QSize(2500, 3)}), 7);
    }
}

TEST(BitmapSampleTest, AStopRequestEndsTheReading) {
    std::stop_source Stopped;
    // The stop is requested before decoding begins, so both the uncompressed file and the
    // run-length file must throw ECancelled rather than return a picture.
    Stopped.request_stop();
    const std::string Uncompressed = Indexed(40, 8);
    const std::string RunLengths = Rle(8, 2, 2, {bmp::EndOfBitmap()});
    for (const std::string *File : {&Uncompressed, &RunLengths})
        EXPECT_THROW(DecodeBitmap(File->data(), File->size(), {.Stop = Stopped.get_token()}),
                     ECancelled);
}

// Reading tells its progress to the end, in each way rows are read, and a stop asked for
// midway ends the reading with nothing more told.
TEST(BitmapStopTest, ReadingTellsItsProgressAndStopsWhenAsked) {
    // Values modulo 16 fit the 16-colour palette. Only 8 bits gets a palette, and the run-length
    // files here are always RLE8.
    const auto File = [](int ABitCount, int AWidth, int AHeight, bool ARunLengths) {
        std::vector<std::uint32_t> Pixels;
        for (int Y = 0; Y < AHeight; ++Y)
            for (int X = 0; X < AWidth; ++X)
                Pixels.push_back(static_cast<std::uint32_t>(X * 3 + Y) % 16);
        THeader H = Header(40, AWidth, AHeight, ABitCount);
        if (ABitCount == 8)
            H.Palette = Colours;
        if (!ARunLengths)
            return bmp::EncodeFile(H, bmp::PackPixels(ABitCount, AWidth, Pixels, false));
        H.Compression = bmp::cmRle8;
        return bmp::EncodeFile(H, bmp::CompressRle(8, AWidth, Pixels));
    };
    const struct {
        const char *Name;
        std::string File;
        QSize Bound;
    } Cases[] = {
        {"8-bit, read into the rows", File(8, 16, 4000, false), {}},
        {"24-bit, converted", File(24, 2000, 200, false), {}},
        {"run-length, gone through twice", File(8, 16, 4000, true), {}},
        {"sampled", File(8, 16, 4000, false), QSize(4, 100)},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::vector<double> Told;
        DecodeBitmap(Case.File.data(), Case.File.size(),
                     {.Bound = Case.Bound,
                      .Progress = [&](double AFraction) { Told.push_back(AFraction); }});
        // The first run must report between 2 and 1000 times, in rising order, starting above 0
        // and ending at exactly 1.0.
        ASSERT_GE(Told.size(), 2u);
        EXPECT_LE(Told.size(), 1000u);
        EXPECT_TRUE(std::is_sorted(Told.begin(), Told.end()));
        EXPECT_GT(Told.front(), 0);
        EXPECT_EQ(Told.back(), 1.0);

        // The second run requests the stop from inside the callback at the first fraction of 0.5
        // or more. The last fraction told must then be below 1.0, so nothing is reported after the
        // stop.
        std::stop_source Stop;
        Told.clear();
        EXPECT_THROW(DecodeBitmap(Case.File.data(), Case.File.size(),
                                  {.Bound = Case.Bound,
                                   .Stop = Stop.get_token(),
                                   .Progress =
                                       [&](double AFraction) {
                                           Told.push_back(AFraction);
                                           if (AFraction >= 0.5)
                                               Stop.request_stop();
                                       }}),
                     ECancelled);
        ASSERT_FALSE(Told.empty());
        EXPECT_GE(Told.back(), 0.5);
        EXPECT_LT(Told.back(), 1.0);
    }
}

class BitmapFileTest : public ::testing::Test {
protected:
    TTemporaryFolder Folder;
    QString Path(const char *AName) const { return QString::fromStdString(Folder.File(AName)); }
};

// A file named .png still decodes as a bitmap, identical to decoding the same bytes in memory.
TEST_F(BitmapFileTest, ReadsTheFileWhateverItsName) {
    const std::string File = Indexed(40, 8);
    WriteBytes(Folder.File("board.png"), File);
    const TPictureRead FromFile = LoadPictureFile(Path("board.png"));
    EXPECT_EQ(FromFile.Picture, Decoded(File));
    EXPECT_EQ(FromFile.Picture.size(), QSize(5, 3));
    EXPECT_EQ(FromFile.Size, QSize(5, 3));
}

// An empty file gives a null picture rather than an error.
TEST_F(BitmapFileTest, EmptyFileIsAnEmptyPicture) {
    WriteBytes(Folder.File("empty.bmp"), "");
    const QImage Image = LoadPictureFile(Path("empty.bmp")).Picture;
    EXPECT_TRUE(Image.isNull());
    EXPECT_EQ(Image.size(), QSize(0, 0));
}

TEST_F(BitmapFileTest, ErrorsFromTheFile) {
    WriteBytes(Folder.File("short.bmp"), "BM\1\2");
    WriteBytes(Folder.File("text.bmp"), "This is not a bitmap at all");
    std::filesystem::create_directory(Folder.File("folder.bmp"));
    ASSERT_EQ(::mkfifo(Folder.File("pipe.bmp").c_str(), 0600), 0);
    // Appending an empty name gives the folder path with a trailing separator, so file names are
    // appended to it directly.
    const std::string Full = Folder.File("");
    EXPECT_EQ(LoadError(Path("short.bmp")), ReadError);
    EXPECT_EQ(LoadError(Path("text.bmp")), Invalid);
    EXPECT_EQ(LoadError(Path("missing.bmp")),
              "Cannot open file \"" + Full + "missing.bmp\". No such file or directory");
    EXPECT_EQ(LoadError(Path("folder.bmp")),
              "Cannot open file \"" + Full + "folder.bmp\". Is a directory");
    // A named pipe with no writer and a device that never ends are refused before reading.
    EXPECT_EQ(LoadError(Path("pipe.bmp")),
              "Cannot open file \"" + Full + "pipe.bmp\". Operation not supported");
    EXPECT_EQ(LoadError(QStringLiteral("/dev/zero")),
              "Cannot open file \"/dev/zero\". Operation not supported");
}

TEST_F(BitmapFileTest, RelativeNameIsReportedWithItsFullPath) {
    const QString Saved = QDir::currentPath();
    // The folder becomes the current directory so that a bare name resolves there. The expected
    // text uses canonicalPath, since the temporary folder's path may pass through a symbolic link.
    QDir::setCurrent(Path(""));
    const std::string Error = LoadError("missing.bmp");
    // The old directory is restored before the check, so a failure does not leave later tests
    // inside a folder about to be removed.
    QDir::setCurrent(Saved);
    EXPECT_EQ(Error, "Cannot open file \"" + QDir(Path("")).canonicalPath().toStdString() +
                         "/missing.bmp\". No such file or directory");
}

// The memory there is, as the program asks for it: under an address-space limit 64 MiB above
// what the process uses, a 256 MiB picture is refused.
TEST_F(BitmapFileTest, AnAddressSpaceLimitIsMemoryThereIsNot) {
    // 16384 x 16384 at 8 bits is exactly 256 MiB, the size named in the refusal.
    WriteBytes(Folder.File("large.bmp"), Rle(8, 16384, 16384, {bmp::EndOfBitmap()}));
    const auto Outcome = RunInChild([&] {
        // The first field of statm is the program's total size in pages, so multiplying by the
        // page size gives the bytes in use.
        std::ifstream Statm("/proc/self/statm");
        std::uint64_t Pages = 0;
        Statm >> Pages;
        const rlim_t Used = Pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // Soft and hard limits both lie 64 MiB above the current size. Only the child is limited,
        // so the parent's load below still succeeds.
        const rlimit Limit{Used + (64 << 20), Used + (64 << 20)};
        if (::setrlimit(RLIMIT_AS, &Limit) != 0)
            return std::string("cannot limit the address space");
        const std::uint64_t Available = AvailablePictureMemory();
        // Checks the premise first: outside 32 to 64 MiB the child returns the figure, and the
        // expectation fails while showing it.
        if (Available > (64u << 20) || Available <= (32u << 20))
            return "available: " + std::to_string(Available);
        return LoadError(Path("large.bmp"));
    });
    EXPECT_EQ(Outcome, "Not enough memory for a 16384 x 16384 picture (256.0 MiB)");
    // Without the limit, the same file loads at full size.
    EXPECT_EQ(LoadPictureFile(Path("large.bmp")).Picture.size(), QSize(16384, 16384));
}

} // namespace
