// SPDX-License-Identifier: MIT
#include "platform/pictures/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

enum : std::uint32_t {
    biRgb = 0,
    biRle8 = 1,
    biRle4 = 2,
    biBitfields = 3,
    biAlphaBitfields = 6,
};

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t LargestHeaderSize = 124;
// Everything before the pixels: file header, largest info header, masks after a 40-byte header
// and a full 256-entry colour table.
constexpr std::size_t LargestHeadSize = FileHeaderSize + LargestHeaderSize + 16 + 256 * 4;

// Where the bytes of a bitmap come from: memory or an open file, read front to back.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills ADest or throws EReadError.
    virtual void Read(std::uint64_t AOffset, void *ADest, std::size_t ACount) = 0;
    // Fills each of ARows with ARowBytes consecutive bytes, in order, or throws EReadError.
    virtual void ReadRows(std::uint64_t AOffset, std::size_t ARowBytes,
                          const std::vector<std::uint8_t *> &ARows) {
        for (std::uint8_t *Row : ARows) {
            Read(AOffset, Row, ARowBytes);
            AOffset += ARowBytes;
        }
    }
};

class TMemorySource : public TByteSource {
public:
    TMemorySource(const char *AData, std::size_t ASize) : FData(AData), FSize(ASize) {}
    std::uint64_t Size() const override { return FSize; }
    void Read(std::uint64_t AOffset, void *ADest, std::size_t ACount) override {
        if (AOffset > FSize || ACount > FSize - AOffset)
            throw EReadError();
        if (ACount > 0) // an empty destination may be a null pointer
            std::memcpy(ADest, FData + AOffset, ACount);
    }

private:
    const char *FData;
    std::size_t FSize;
};

class TFileSource : public TByteSource {
public:
    TFileSource(int AHandle, std::uint64_t ASize) : FHandle(AHandle), FSize(ASize) {}
    std::uint64_t Size() const override { return FSize; }
    void Read(std::uint64_t AOffset, void *ADest, std::size_t ACount) override {
        auto *Dest = static_cast<char *>(ADest);
        while (ACount > 0) {
            const ssize_t Got = ::pread(FHandle, Dest, ACount, static_cast<off_t>(AOffset));
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0)
                throw EReadError();
            Dest += Got;
            AOffset += static_cast<std::uint64_t>(Got);
            ACount -= static_cast<std::size_t>(Got);
        }
    }
    // One system call for many rows; a short read finishes row by row.
    void ReadRows(std::uint64_t AOffset, std::size_t ARowBytes,
                  const std::vector<std::uint8_t *> &ARows) override {
        std::vector<iovec> Parts;
        for (std::uint8_t *Row : ARows)
            Parts.push_back({Row, ARowBytes});
        const ssize_t Got = ::preadv(FHandle, Parts.data(), static_cast<int>(Parts.size()),
                                     static_cast<off_t>(AOffset));
        if (Got == static_cast<ssize_t>(ARowBytes * ARows.size()))
            return;
        TByteSource::ReadRows(AOffset, ARowBytes, ARows);
    }

private:
    int FHandle;
    std::uint64_t FSize;
};

std::uint16_t U16(const std::uint8_t *AAt) {
    return static_cast<std::uint16_t>(AAt[0] | AAt[1] << 8);
}
std::uint32_t U32(const std::uint8_t *AAt) {
    return static_cast<std::uint32_t>(AAt[0]) | static_cast<std::uint32_t>(AAt[1]) << 8 |
           static_cast<std::uint32_t>(AAt[2]) << 16 | static_cast<std::uint32_t>(AAt[3]) << 24;
}

// One colour channel of a bit-field pixel, scaled to 0..255 so that a full channel gives 255.
struct TChannel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint64_t Maximum = 0;

    explicit TChannel(std::uint32_t AMask) : Mask(AMask) {
        if (AMask == 0)
            return;
        Shift = std::countr_zero(AMask);
        Maximum = AMask >> Shift;
    }
    bool Contiguous() const { return ((Maximum + 1) & Maximum) == 0; }
    bool EightBitsWide() const { return Maximum == 0xFF; }
    std::uint32_t Value(std::uint32_t APixel) const {
        if (Maximum == 0)
            return 0;
        const std::uint64_t Raw = (APixel & Mask) >> Shift;
        return static_cast<std::uint32_t>((Raw * 255 + Maximum / 2) / Maximum);
    }
};

struct TBitFields {
    TChannel Red, Green, Blue;
    QRgb Colour(std::uint32_t APixel) const {
        return qRgb(static_cast<int>(Red.Value(APixel)), static_cast<int>(Green.Value(APixel)),
                    static_cast<int>(Blue.Value(APixel)));
    }
};

// Masks must each be one run of bits, lie inside the pixel and not share bits.
bool ValidMasks(const std::array<std::uint32_t, 4> &AMasks, int AMaskCount, int ABitCount) {
    const std::uint64_t PixelBits = (std::uint64_t{1} << ABitCount) - 1;
    std::uint32_t Seen = 0;
    for (int I = 0; I < AMaskCount; ++I) {
        if (!TChannel(AMasks[I]).Contiguous() || (AMasks[I] & ~PixelBits) != 0 ||
            (AMasks[I] & Seen) != 0)
            return false;
        Seen |= AMasks[I];
    }
    return true;
}

// The parsed headers, checked; sizes in 64 bits so that nothing overflows.
struct TLayout {
    int Width = 0;
    int Height = 0;
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = biRgb;
    std::uint64_t PixelOffset = 0;
    std::uint64_t FileStride = 0;
    QList<QRgb> Palette;
    std::array<std::uint32_t, 4> Masks{};
};

TLayout ReadLayout(TByteSource &ASource) {
    std::array<std::uint8_t, LargestHeadSize> Head{};
    const std::size_t HeadSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(ASource.Size(), Head.size()));
    ASource.Read(0, Head.data(), HeadSize);
    const auto Need = [&](std::uint64_t AEnd) {
        if (AEnd > HeadSize)
            throw EReadError();
    };
    Need(FileHeaderSize);
    if (Head[0] != 'B' || Head[1] != 'M')
        throw EInvalidGraphic();
    const std::uint32_t OffBits = U32(&Head[10]);
    Need(FileHeaderSize + 4);
    const std::uint32_t HeaderSize = U32(&Head[FileHeaderSize]);
    const bool Core = HeaderSize == CoreHeaderSize;
    if (!Core && !(HeaderSize >= 16 && HeaderSize <= 64) && HeaderSize != 108 &&
        HeaderSize != LargestHeaderSize)
        throw EInvalidGraphic();
    Need(FileHeaderSize + HeaderSize);
    // Fields a shorter header leaves out read as 0.
    std::array<std::uint8_t, LargestHeaderSize + 16> Info{};
    std::copy_n(&Head[FileHeaderSize], HeaderSize, Info.begin());
    const bool Os2 = !Core && HeaderSize != InfoHeaderSize && HeaderSize != 52 &&
                     HeaderSize != 56 && HeaderSize < 108;

    TLayout Layout;
    std::int64_t Width = 0, Height = 0;
    int Planes = 0;
    std::uint32_t ColoursUsed = 0;
    if (Core) {
        Width = U16(&Info[4]);
        Height = U16(&Info[6]);
        Planes = U16(&Info[8]);
        Layout.BitCount = U16(&Info[10]);
    } else {
        Width = static_cast<std::int32_t>(U32(&Info[4]));
        Height = static_cast<std::int32_t>(U32(&Info[8]));
        Planes = U16(&Info[12]);
        Layout.BitCount = U16(&Info[14]);
        Layout.Compression = U32(&Info[16]);
        ColoursUsed = U32(&Info[32]);
    }
    Layout.TopDown = Height < 0;
    Height = Height < 0 ? -Height : Height;
    const int BitCount = Layout.BitCount;
    const std::uint32_t Compression = Layout.Compression;
    const bool KnownDepth = BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 16 ||
                            BitCount == 24 || BitCount == 32;
    const bool Masked = Compression == biBitfields || Compression == biAlphaBitfields;
    const bool Rle = Compression == biRle8 || Compression == biRle4;
    const bool CompressionFits = Compression == biRgb || (Compression == biRle8 && BitCount == 8) ||
                                 (Compression == biRle4 && BitCount == 4) ||
                                 (Masked && !Os2 && (BitCount == 16 || BitCount == 32));
    if (Planes != 1 || !KnownDepth || !CompressionFits || Width <= 0 || Height <= 0 ||
        Width > std::numeric_limits<int>::max() || Height > std::numeric_limits<int>::max() ||
        (Rle && Layout.TopDown))
        throw EInvalidGraphic();
    Layout.Width = static_cast<int>(Width);
    Layout.Height = static_cast<int>(Height);
    Layout.FileStride = (static_cast<std::uint64_t>(Width) * BitCount + 31) / 32 * 4;
    // A DIB's size is a 32-bit number; a 4-bit run-length picture is kept at 8 bits a pixel.
    const std::uint64_t KeptStride = Compression == biRle4
                                         ? (static_cast<std::uint64_t>(Width) * 8 + 31) / 32 * 4
                                         : Layout.FileStride;
    if (KeptStride * static_cast<std::uint64_t>(Height) > std::numeric_limits<std::uint32_t>::max())
        throw EInvalidGraphic();

    // Masks that the header does not hold follow it.
    std::uint64_t TableStart = FileHeaderSize + HeaderSize;
    if (Masked) {
        const std::uint32_t MasksEnd = Compression == biAlphaBitfields ? 56 : 52;
        if (HeaderSize < MasksEnd) {
            Need(FileHeaderSize + MasksEnd);
            std::copy_n(&Head[TableStart], MasksEnd - HeaderSize, &Info[HeaderSize]);
            TableStart = FileHeaderSize + MasksEnd;
        }
        for (int I = 0; I < 4; ++I)
            Layout.Masks[I] = U32(&Info[40 + 4 * I]);
        if (!ValidMasks(Layout.Masks, Compression == biAlphaBitfields ? 4 : 3, BitCount))
            throw EInvalidGraphic();
    } else if (BitCount == 16) {
        Layout.Masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (BitCount == 32) {
        Layout.Masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    }
    if (OffBits != 0 && OffBits < TableStart)
        throw EInvalidGraphic();

    const std::uint32_t EntrySize = Core ? 3 : 4;
    std::uint64_t Entries = 0;
    if (BitCount <= 8) {
        const std::uint32_t Full = 1u << BitCount;
        Entries = ColoursUsed == 0 ? Full : std::min(ColoursUsed, Full);
        if (OffBits != 0)
            Entries = std::min<std::uint64_t>(Entries, (OffBits - TableStart) / EntrySize);
        Need(TableStart + Entries * EntrySize);
        // Entries the table leaves out are black.
        Layout.Palette.fill(qRgb(0, 0, 0), Full);
        for (std::uint64_t I = 0; I < Entries; ++I) {
            const std::uint8_t *Entry = &Head[TableStart + I * EntrySize];
            Layout.Palette[static_cast<qsizetype>(I)] = qRgb(Entry[2], Entry[1], Entry[0]);
        }
    } else {
        Entries = ColoursUsed;
    }
    Layout.PixelOffset = OffBits != 0 ? OffBits : TableStart + Entries * EntrySize;
    return Layout;
}

QImage::Format ImageFormat(int ABitCount) {
    switch (ABitCount) {
    case 1:
        return QImage::Format_Mono;
    case 4:
    case 8:
        return QImage::Format_Indexed8;
    case 24:
        return QImage::Format_RGB888;
    default:
        return QImage::Format_RGB32;
    }
}

// A large picture is written once from start to end; in 2 MiB pages that costs one page fault
// every 2 MiB instead of one every 4 KiB. Measured also where the kernel must first compact
// fragmented memory, 2 MiB pages were never slower than 4 KiB ones.
void AskForHugePages(std::uint8_t *AStart, std::size_t ASize) {
    constexpr std::uintptr_t HugePage = 2 << 20;
    const auto Start = reinterpret_cast<std::uintptr_t>(AStart);
    const std::uintptr_t First = (Start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t End = (Start + ASize) & ~(HugePage - 1);
    if (End > First)
        ::madvise(reinterpret_cast<void *>(First), End - First, MADV_HUGEPAGE);
}

// A new picture. AZeroed: every pixel index 0 without writing them where the memory comes fresh
// from the kernel, so that what a run-length file leaves out costs neither time nor memory.
// The size is checked already.
QImage NewPicture(int AWidth, int AHeight, QImage::Format AFormat, const QList<QRgb> &APalette,
                  bool AZeroed) {
    const auto Stride = static_cast<std::size_t>(PictureBytes(AWidth, 1, AFormat));
    const std::size_t Size = Stride * static_cast<std::size_t>(AHeight);
    void *Start = AZeroed ? std::calloc(Size, 1) : std::malloc(Size);
    if (Start == nullptr)
        CheckPictureSize(AWidth, AHeight, AFormat, 0);
    AskForHugePages(static_cast<std::uint8_t *>(Start), Size);
    QImage Picture(
        static_cast<uchar *>(Start), AWidth, AHeight, static_cast<qsizetype>(Stride), AFormat,
        [](void *AData) { std::free(AData); }, Start);
    if (Picture.isNull()) {
        std::free(Start);
        throw std::bad_alloc();
    }
    if (!APalette.isEmpty())
        Picture.setColorTable(APalette);
    return Picture;
}

// 24-bit rows: blue, green, red in the file, red, green, blue in the image; four pixels at a
// time as three 32-bit words.
void CopySwappingRedAndBlue(const std::uint8_t *ASource, std::uint8_t *ADest, int AWidth) {
    int X = 0;
    for (; X + 4 <= AWidth; X += 4, ASource += 12, ADest += 12) {
        std::uint32_t W0, W1, W2;
        std::memcpy(&W0, ASource, 4);
        std::memcpy(&W1, ASource + 4, 4);
        std::memcpy(&W2, ASource + 8, 4);
        const std::uint32_t O0 =
            (W0 >> 16 & 0xFF) | (W0 & 0xFF00) | (W0 & 0xFF) << 16 | (W1 >> 8 & 0xFF) << 24;
        const std::uint32_t O1 =
            (W1 & 0xFF) | (W0 >> 24) << 8 | (W2 & 0xFF) << 16 | (W1 & 0xFF000000u);
        const std::uint32_t O2 =
            (W1 >> 16 & 0xFF) | (W2 >> 24) << 8 | (W2 & 0xFF0000) | (W2 >> 8 & 0xFF) << 24;
        std::memcpy(ADest, &O0, 4);
        std::memcpy(ADest + 4, &O1, 4);
        std::memcpy(ADest + 8, &O2, 4);
    }
    for (; X < AWidth; ++X, ASource += 3, ADest += 3) {
        ADest[0] = ASource[2];
        ADest[1] = ASource[1];
        ADest[2] = ASource[0];
    }
}

// Stored pixels into the picture's format: 4-bit indexes to bytes, 16- and 32-bit bit fields to
// RGB32, 24-bit to RGB888; 1- and 8-bit pixels are stored as the picture keeps them.
class TPixelConverter {
public:
    explicit TPixelConverter(const TLayout &ALayout)
        : FBitCount(ALayout.BitCount), FFields{TChannel(ALayout.Masks[0]),
                                               TChannel(ALayout.Masks[1]),
                                               TChannel(ALayout.Masks[2])},
          FBytes(FFields.Red.EightBitsWide() && FFields.Green.EightBitsWide() &&
                 FFields.Blue.EightBitsWide()) {
        if (FBitCount == 16) {
            FColours16.resize(65536);
            for (std::uint32_t Pixel = 0; Pixel < 65536; ++Pixel)
                FColours16[Pixel] = FFields.Colour(Pixel);
        }
    }

    // ACount pixels from the start of a stored row, or from a pixel whose index is a multiple of 8.
    void Convert(const std::uint8_t *ASource, std::uint8_t *ADest, int ACount) const {
        switch (FBitCount) {
        case 4:
            for (int X = 0; X + 1 < ACount; X += 2) {
                ADest[X] = ASource[X / 2] >> 4;
                ADest[X + 1] = ASource[X / 2] & 0x0F;
            }
            if (ACount % 2 != 0)
                ADest[ACount - 1] = ASource[ACount / 2] >> 4;
            break;
        case 16: {
            auto *Out = reinterpret_cast<QRgb *>(ADest);
            for (int X = 0; X < ACount; ++X)
                Out[X] = FColours16[U16(&ASource[2 * X])];
            break;
        }
        case 24:
            CopySwappingRedAndBlue(ASource, ADest, ACount);
            break;
        case 32: {
            auto *Out = reinterpret_cast<QRgb *>(ADest);
            const int R = FFields.Red.Shift, G = FFields.Green.Shift, B = FFields.Blue.Shift;
            for (int X = 0; X < ACount; ++X) {
                const std::uint32_t P = U32(&ASource[4 * X]);
                Out[X] = FBytes ? 0xFF000000u | ((P >> R) & 0xFF) << 16 | ((P >> G) & 0xFF) << 8 |
                                      ((P >> B) & 0xFF)
                                : FFields.Colour(P);
            }
            break;
        }
        default:
            std::memcpy(ADest, ASource, (static_cast<std::size_t>(ACount) * FBitCount + 7) / 8);
            break;
        }
    }

private:
    int FBitCount;
    TBitFields FFields;
    bool FBytes;
    std::vector<QRgb> FColours16;
};

std::uint8_t *Line(QImage &APicture, int AY) {
    return APicture.bits() + static_cast<std::size_t>(AY) * APicture.bytesPerLine();
}

void CheckStop(const std::stop_token &AStop) {
    if (AStop.stop_requested())
        throw ECancelled();
}

// Uncompressed rows, read in file order a chunk of rows at a time (few system calls, little
// memory beside the picture) and converted into the picture's rows.
void ReadRows(TByteSource &ASource, const TLayout &ALayout, QImage &APicture,
              const std::stop_token &AStop, TReadProgress &AProgress) {
    const int Height = ALayout.Height;
    const auto Stride = static_cast<std::size_t>(ALayout.FileStride);
    const auto RowLine = [&](int ARow) {
        return Line(APicture, ALayout.TopDown ? ARow : Height - 1 - ARow);
    };
    if (ALayout.BitCount == 1 || ALayout.BitCount == 8) {
        // The picture's rows are laid out as the file's: read straight into them.
        constexpr int RowsPerCall = 1024; // the most parts one system call takes
        std::vector<std::uint8_t *> Rows;
        for (int First = 0; First < Height; First += RowsPerCall) {
            CheckStop(AStop);
            Rows.clear();
            for (int Row = First; Row < std::min(Height, First + RowsPerCall); ++Row)
                Rows.push_back(RowLine(Row));
            ASource.ReadRows(ALayout.PixelOffset + static_cast<std::uint64_t>(First) * Stride,
                             Stride, Rows);
            AProgress.Done(Rows.size());
        }
        return;
    }
    const TPixelConverter Converter(ALayout);
    const std::uint64_t PictureBytes = static_cast<std::uint64_t>(APicture.sizeInBytes());
    const std::uint64_t ChunkBytes =
        std::clamp<std::uint64_t>(PictureBytes / 32, 64 << 10, 1 << 20);
    const int ChunkRows =
        static_cast<int>(std::clamp<std::uint64_t>(ChunkBytes / Stride, 1, Height));
    std::vector<std::uint8_t> Chunk(static_cast<std::size_t>(ChunkRows) * Stride);
    for (int First = 0; First < Height; First += ChunkRows) {
        CheckStop(AStop);
        const int Rows = std::min(ChunkRows, Height - First);
        ASource.Read(ALayout.PixelOffset + static_cast<std::uint64_t>(First) * Stride, Chunk.data(),
                     static_cast<std::size_t>(Rows) * Stride);
        for (int Row = First; Row < First + Rows; ++Row)
            Converter.Convert(Chunk.data() + static_cast<std::size_t>(Row - First) * Stride,
                              RowLine(Row), ALayout.Width);
        AProgress.Done(Rows);
    }
}

// Every AStep-th row and column of uncompressed rows into ASample. Each kept row is read a
// piece at a time, skipping pieces that hold no kept column, so memory stays small for any
// width.
void SampleRows(TByteSource &ASource, const TLayout &ALayout, int AStep, QImage &ASample,
                const std::stop_token &AStop, TReadProgress &AProgress) {
    constexpr int PiecePixels = 8192; // a multiple of 8: every piece starts on a whole byte
    const int Bits = ALayout.BitCount;
    const int ConvertedBits = QImage::toPixelFormat(ImageFormat(Bits)).bitsPerPixel();
    const int SampleBytes = ASample.depth() / 8; // 1-bit pixels are kept as bytes
    const TPixelConverter Converter(ALayout);
    std::vector<std::uint8_t> Stored(PiecePixels / 8 * Bits);
    std::vector<std::uint8_t> Converted(PiecePixels / 8 * ConvertedBits);
    for (int Y = 0; Y < ASample.height(); ++Y) {
        CheckStop(AStop);
        const int Row = Y * AStep;
        const std::uint64_t RowStart =
            ALayout.PixelOffset +
            static_cast<std::uint64_t>(ALayout.TopDown ? Row : ALayout.Height - 1 - Row) *
                ALayout.FileStride;
        std::uint8_t *Out = Line(ASample, Y);
        for (int X = 0; X < ALayout.Width;) {
            const int First = X / PiecePixels * PiecePixels;
            const int Count = std::min(PiecePixels, ALayout.Width - First);
            ASource.Read(RowStart + static_cast<std::uint64_t>(First) / 8 * Bits, Stored.data(),
                         (static_cast<std::size_t>(Count) * Bits + 7) / 8);
            Converter.Convert(Stored.data(), Converted.data(), Count);
            for (; X < First + Count; X += AStep) {
                const int At = X - First;
                std::uint8_t *Pixel = Out + static_cast<std::size_t>(X / AStep) * SampleBytes;
                if (Bits == 1)
                    *Pixel = Converted[At / 8] >> (7 - At % 8) & 1;
                else
                    std::memcpy(Pixel, &Converted[static_cast<std::size_t>(At) * SampleBytes],
                                SampleBytes);
            }
        }
        AProgress.Done(AStep);
    }
}

// The run-length data, read a piece at a time.
class TRunLengthData {
public:
    TRunLengthData(TByteSource &ASource, std::uint64_t AStart, const std::stop_token &AStop)
        : FSource(ASource), FOffset(AStart), FStop(AStop) {}

    // The next ACount bytes (at most 256), or null where the data ends first.
    const std::uint8_t *Take(std::size_t ACount) {
        if (FEnd - FAt < ACount)
            Refill();
        if (FEnd - FAt < ACount)
            return nullptr;
        const std::uint8_t *Bytes = &FBuffer[FAt];
        FAt += ACount;
        return Bytes;
    }

private:
    void Refill() {
        CheckStop(FStop);
        std::memmove(FBuffer.data(), FBuffer.data() + FAt, FEnd - FAt);
        FEnd -= FAt;
        FAt = 0;
        const auto Count = static_cast<std::size_t>(
            std::min<std::uint64_t>(FBuffer.size() - FEnd, FSource.Size() - FOffset));
        FSource.Read(FOffset, FBuffer.data() + FEnd, Count);
        FOffset += Count;
        FEnd += Count;
    }

    TByteSource &FSource;
    std::uint64_t FOffset;
    const std::stop_token &FStop;
    std::vector<std::uint8_t> FBuffer = std::vector<std::uint8_t>(64 << 10);
    std::size_t FAt = 0, FEnd = 0;
};

// Run-length encoded rows, bottom-up, into every AStep-th row and column of APicture; with no
// picture, only checks that the data lasts to the picture's end. Pixels the runs skip or never
// reach keep entry 0; runs are cut at the picture's edges.
void DecodeRunLengths(TByteSource &ASource, const TLayout &ALayout, int AStep, QImage *APicture,
                      const std::stop_token &AStop, TReadProgress &AProgress) {
    if (ALayout.PixelOffset > ASource.Size())
        throw EReadError();
    TRunLengthData Data(ASource, ALayout.PixelOffset, AStop);
    const bool Nibbles = ALayout.Compression == biRle4;
    const int Width = ALayout.Width, Height = ALayout.Height;
    int X = 0, Row = 0;
    std::uint8_t *const Bits = APicture != nullptr ? APicture->bits() : nullptr;
    const std::size_t LineBytes = APicture != nullptr ? APicture->bytesPerLine() : 0;
    // The current row's kept pixels, or null.
    const auto Pixels = [&]() -> std::uint8_t * {
        const int Y = Height - 1 - Row;
        return Bits != nullptr && Y % AStep == 0
                   ? Bits + static_cast<std::size_t>(Y / AStep) * LineBytes
                   : nullptr;
    };
    const auto EndOf = [&](int ACount) {
        return static_cast<int>(std::min<std::int64_t>(Width, std::int64_t{X} + ACount));
    };
    // Pixels X up to AEnd of the current row, the I-th of them APixel(I).
    const auto Put = [&](int AEnd, auto APixel) {
        if (std::uint8_t *Kept = Pixels())
            for (int At = (X + AStep - 1) / AStep * AStep; At < AEnd; At += AStep)
                Kept[At / AStep] = static_cast<std::uint8_t>(APixel(At - X));
        X = AEnd;
    };
    while (Row < Height) {
        const std::uint8_t *Command = Data.Take(2);
        if (Command == nullptr)
            throw EReadError();
        const std::uint8_t Count = Command[0], Code = Command[1];
        if (Count > 0) {
            const int End = EndOf(Count);
            const std::uint8_t High = Code >> 4, Low = Code & 0x0F;
            if (Nibbles)
                Put(End, [&](int I) { return I % 2 == 0 ? High : Low; });
            else if (AStep == 1 && Pixels() != nullptr) {
                std::memset(Pixels() + X, Code, static_cast<std::size_t>(End - X));
                X = End;
            } else
                Put(End, [&](int) { return Code; });
        } else if (Code == 0) {
            X = 0;
            ++Row;
            AProgress.Done();
        } else if (Code == 1) {
            break;
        } else if (Code == 2) {
            const std::uint8_t *Offset = Data.Take(2);
            if (Offset == nullptr)
                throw EReadError();
            X = EndOf(Offset[0]);
            Row += Offset[1];
            AProgress.Done(Offset[1]);
        } else {
            const std::size_t Size = Nibbles ? (Code + 1u) / 2 : Code;
            const std::uint8_t *Bytes = Data.Take(Size + Size % 2);
            if (Bytes == nullptr)
                throw EReadError();
            const int End = EndOf(Code);
            if (Nibbles)
                Put(End,
                    [&](int I) { return I % 2 == 0 ? Bytes[I / 2] >> 4 : Bytes[I / 2] & 0x0F; });
            else if (AStep == 1 && Pixels() != nullptr) {
                std::memcpy(Pixels() + X, Bytes, static_cast<std::size_t>(End - X));
                X = End;
            } else
                Put(End, [&](int I) { return Bytes[I]; });
        }
    }
    // Rows after an end of bitmap keep entry 0: they count as read.
    AProgress.Done(static_cast<std::uint64_t>(std::max(0, Height - Row)));
}

TPictureRead Decode(TByteSource &ASource, const TPictureRequest &ARequest) {
    if (ASource.Size() == 0)
        return {};
    const TLayout Layout = ReadLayout(ASource);
    const bool Rle = Layout.Compression == biRle8 || Layout.Compression == biRle4;
    // Counted in the file's rows; run-length data is gone through twice.
    TReadProgress Progress(ARequest, static_cast<std::uint64_t>(Layout.Height) * (Rle ? 2 : 1));
    // Data that ends before the picture does fails before the picture is allocated.
    if (Rle)
        DecodeRunLengths(ASource, Layout, 1, nullptr, ARequest.Stop, Progress);
    else if (Layout.PixelOffset + Layout.FileStride * static_cast<std::uint64_t>(Layout.Height) >
             ASource.Size())
        throw EReadError();
    // A sample is refused where the whole picture would be, so that what previews is what opens.
    const QImage::Format Format = ImageFormat(Layout.BitCount);
    CheckPictureSize(Layout.Width, Layout.Height, Format, ARequest.MemoryLimit);
    const QSize Size(Layout.Width, Layout.Height);
    const int Step = SampleStep(Size, ARequest.Bound);
    const QSize Sampled = SampledSize(Size, Step);
    QImage Picture =
        NewPicture(Sampled.width(), Sampled.height(),
                   Step > 1 && Format == QImage::Format_Mono ? QImage::Format_Indexed8 : Format,
                   Layout.Palette, Rle);
    if (Rle)
        DecodeRunLengths(ASource, Layout, Step, &Picture, ARequest.Stop, Progress);
    else if (Step == 1)
        ReadRows(ASource, Layout, Picture, ARequest.Stop, Progress);
    else
        SampleRows(ASource, Layout, Step, Picture, ARequest.Stop, Progress);
    return {Picture, Size};
}

} // namespace

TPictureRead DecodeBitmap(const char *AData, std::size_t ASize, const TPictureRequest &ARequest) {
    TMemorySource Source(AData, ASize);
    return Decode(Source, ARequest);
}

TPictureRead ReadBitmapFile(int AHandle, std::uint64_t ASize, const TPictureRequest &ARequest) {
    TFileSource Source(AHandle, ASize);
    return Decode(Source, ARequest);
}
