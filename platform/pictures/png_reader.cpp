// SPDX-License-Identifier: MIT
#include "platform/pictures/png_reader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// libpng reports errors by longjmp. The functions that call setjmp below hold nothing with a
// destructor, and every C++ object (the picture, the buffers, the libpng structures' owner)
// lives in their callers, so a jump never skips a destructor.

namespace {

// The chunks read at all are PLTE and tRNS, under 1 KiB each.
constexpr png_alloc_size_t LargestChunk = 64 * 1024;
// A second guard: libpng keeps no text or unknown chunk of ours, as none is read.
constexpr png_uint_32 MostStoredChunks = 32;
constexpr std::size_t FileBufferSize = 64 * 1024;
// What the last row may take of the file beyond twice its own size: libpng's read-ahead (8 KiB
// pieces), the chunk headers and the end of the compressed stream.
constexpr std::uint64_t LastRowSlack = 64 * 1024;

// Where libpng takes the file's bytes from: memory, or an open file read through a buffer.
struct TPngInput {
    const char *Data = nullptr; // the whole file, or the buffer
    std::size_t Size = 0;       // bytes at Data
    std::size_t Offset = 0;     // the next byte at Data
    int Handle = -1;            // -1: Data is the whole file
    off_t FileOffset = 0;       // where the next buffer full starts
    char *Buffer = nullptr;
    const std::stop_token *Stop = nullptr;
    std::uint64_t Fed = 0; // bytes given to libpng
    std::uint64_t FeedLimit = std::numeric_limits<std::uint64_t>::max();
    // Why libpng was stopped, when not for a fault of the file's format.
    bool Stopped = false, Excess = false;
    int ReadError = 0; // errno of a failed read
};

bool Refill(TPngInput &AInput) {
    ssize_t Got;
    do
        Got = ::pread(AInput.Handle, AInput.Buffer, FileBufferSize, AInput.FileOffset);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        AInput.ReadError = errno;
    if (Got <= 0)
        return false;
    AInput.Data = AInput.Buffer;
    AInput.Size = static_cast<std::size_t>(Got);
    AInput.Offset = 0;
    AInput.FileOffset += Got;
    return true;
}

void ReadBytes(png_structp APng, png_bytep ADest, std::size_t ACount) {
    auto &Input = *static_cast<TPngInput *>(png_get_io_ptr(APng));
    // libpng asks for every 8 KiB of image data, so a stop is seen inside a long row as well.
    if (Input.Stop && Input.Stop->stop_requested()) {
        Input.Stopped = true;
        png_error(APng, "stopped");
    }
    if (ACount > Input.FeedLimit - Input.Fed) {
        Input.Excess = true;
        png_error(APng, "image data past the last row");
    }
    Input.Fed += ACount;
    while (ACount > 0) {
        if (Input.Offset == Input.Size && (Input.Handle < 0 || !Refill(Input)))
            png_error(APng, Input.ReadError != 0 ? "read error" : "the file ends early");
        const std::size_t Taken = std::min(ACount, Input.Size - Input.Offset);
        std::memcpy(ADest, Input.Data + Input.Offset, Taken);
        Input.Offset += Taken;
        ADest += Taken;
        ACount -= Taken;
    }
}

// libpng's reason for giving up, kept across the jump out of it without allocating.
struct TPngError {
    char Reason[200] = {};
    char FirstWarning[200] = {};
};

[[noreturn]] void OnError(png_structp APng, png_const_charp AMessage) {
    auto *Error = static_cast<TPngError *>(png_get_error_ptr(APng));
    // A bad header is told in warnings, each fault of it in one, before this summary.
    const bool Summary = std::strcmp(AMessage, "Invalid IHDR data") == 0;
    std::snprintf(Error->Reason, sizeof Error->Reason, "%s",
                  Summary && *Error->FirstWarning ? Error->FirstWarning : AMessage);
    png_longjmp(APng, 1);
}

// Warnings (a damaged text chunk's CRC, extra data after the pixels) do not stop a picture.
void OnWarning(png_structp APng, png_const_charp AMessage) {
    if (auto *Error = static_cast<TPngError *>(png_get_error_ptr(APng)); !*Error->FirstWarning)
        std::snprintf(Error->FirstWarning, sizeof Error->FirstWarning, "%s", AMessage);
}

// Owns libpng's read and info structures.
class TPngReading {
public:
    explicit TPngReading(TPngError &AError)
        : FPng(png_create_read_struct(PNG_LIBPNG_VER_STRING, &AError, OnError, OnWarning)),
          FInfo(FPng ? png_create_info_struct(FPng) : nullptr) {
        if (!FInfo) {
            png_destroy_read_struct(&FPng, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    ~TPngReading() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
    TPngReading(const TPngReading &) = delete;
    TPngReading &operator=(const TPngReading &) = delete;

    png_structp Png() const { return FPng; }
    png_infop Info() const { return FInfo; }

private:
    png_structp FPng;
    png_infop FInfo;
};

// What the header decides: the picture's size and kind, and how its rows are read.
struct THeader {
    png_uint_32 Width = 0, Height = 0;
    bool Interlaced = false;
    int Step = 1;       // every how many rows and columns are kept
    int PackedBits = 0; // of a pixel in the rows a sample is picked from, below 8; else 0
    QImage::Format Format = QImage::Format_Invalid; // of the picture, or of the sample
    int ColourCount = 0;                            // Mono and Indexed8 only
    QRgb Colours[256] = {};
    std::uint64_t StoredRowBytes = 0; // of a whole row in the file, with its filter byte
};

bool LittleEndian() {
    return std::endian::native == std::endian::little;
}

// Qt's 32-bit formats hold B, G, R, A in memory on little-endian machines.
void ToQtByteOrder(png_structp APng, bool AAlpha) {
    if (!AAlpha)
        png_set_filler(APng, 0xFF, LittleEndian() ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    if (LittleEndian())
        png_set_bgr(APng);
    else if (AAlpha)
        png_set_swap_alpha(APng);
}

// Chooses the picture's format and colour table and sets libpng's transformations to give rows
// in that format.
void ChooseFormat(png_structp APng, png_infop AInfo, THeader &AHeader) {
    const int ColourType = png_get_color_type(APng, AInfo);
    const int BitDepth = png_get_bit_depth(APng, AInfo);
    png_bytep TransparentIndexes = nullptr;
    int TransparentCount = 0;
    png_color_16p TransparentColour = nullptr;
    const bool Transparent =
        png_get_tRNS(APng, AInfo, &TransparentIndexes, &TransparentCount, &TransparentColour) != 0;
    // A whole 1-bit picture stays packed, eight pixels a byte; a whole 2- or 4-bit one is
    // unpacked to a byte a pixel. A sample (one byte a pixel) is picked from the packed rows, so
    // that the rows left out are never unpacked.
    const bool Mono = BitDepth == 1 && AHeader.Step == 1;
    const QImage::Format Indexed = Mono ? QImage::Format_Mono : QImage::Format_Indexed8;
    if (BitDepth == 16)
        png_set_scale_16(APng);
    if (BitDepth < 8 && AHeader.Step == 1 && !Mono)
        png_set_packing(APng);
    if (BitDepth < 8 && AHeader.Step > 1)
        AHeader.PackedBits = BitDepth;
    if (ColourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp Palette = nullptr;
        int Count = 0;
        png_get_PLTE(APng, AInfo, &Palette, &Count);
        AHeader.Format = Indexed;
        AHeader.ColourCount = 1 << BitDepth;
        // Entries past the palette are black, as Qt draws an index past its colour table.
        for (int I = 0; I < AHeader.ColourCount; ++I)
            AHeader.Colours[I] =
                I < Count ? qRgba(Palette[I].red, Palette[I].green, Palette[I].blue,
                                  Transparent && I < TransparentCount ? TransparentIndexes[I] : 255)
                          : qRgb(0, 0, 0);
    } else if (ColourType == PNG_COLOR_TYPE_GRAY &&
               (BitDepth < 8 || (BitDepth == 8 && Transparent))) {
        AHeader.Format = Indexed;
        AHeader.ColourCount = 1 << BitDepth;
        for (int I = 0; I < AHeader.ColourCount; ++I) {
            const int Level = I * 255 / (AHeader.ColourCount - 1);
            AHeader.Colours[I] = qRgb(Level, Level, Level);
        }
        if (Transparent && TransparentColour->gray < AHeader.ColourCount)
            AHeader.Colours[TransparentColour->gray] &= 0x00FFFFFF;
    } else if (ColourType == PNG_COLOR_TYPE_GRAY && !Transparent) {
        AHeader.Format = QImage::Format_Grayscale8;
    } else {
        const bool Alpha = (ColourType & PNG_COLOR_MASK_ALPHA) != 0 || Transparent;
        if (Transparent)
            png_set_tRNS_to_alpha(APng);
        if ((ColourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(APng);
        ToQtByteOrder(APng, Alpha);
        AHeader.Format = Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

} // namespace

namespace {

// Reads the chunks before the pixels and, for a picture no side of which is larger than
// LargestPngSide, sets everything up for reading rows; false when the file is not a valid PNG.
bool ReadHeader(png_structp APng, png_infop AInfo, QSize ABound, THeader *AHeader) {
    if (setjmp(png_jmpbuf(APng)))
        return false;
    // libpng would refuse a larger side in words about its own limits; the picture's size says
    // more, so the limit is checked here, before anything is allocated for rows.
    png_set_user_limits(APng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(APng, LargestChunk);
    png_set_chunk_cache_max(APng, MostStoredChunks);
    // Every chunk but IHDR, PLTE, tRNS, IDAT and IEND is skipped, its data never inflated.
    png_set_keep_unknown_chunks(APng, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(APng, AInfo);
    AHeader->Width = png_get_image_width(APng, AInfo);
    AHeader->Height = png_get_image_height(APng, AInfo);
    if (AHeader->Width > LargestPngSide || AHeader->Height > LargestPngSide)
        return true;
    AHeader->Interlaced = png_get_interlace_type(APng, AInfo) != PNG_INTERLACE_NONE;
    const std::uint64_t StoredBits =
        std::uint64_t{png_get_channels(APng, AInfo)} * png_get_bit_depth(APng, AInfo);
    AHeader->StoredRowBytes = (AHeader->Width * StoredBits + 7) / 8 + 1;
    AHeader->Step = SampleStep(
        QSize(static_cast<int>(AHeader->Width), static_cast<int>(AHeader->Height)), ABound);
    ChooseFormat(APng, AInfo, *AHeader);
    // A whole picture is read straight into its rows, libpng placing the passes of an interlaced
    // one; a sample takes each pass's rows as they come.
    if (AHeader->Step == 1)
        png_set_interlace_handling(APng);
    png_read_update_info(APng, AInfo);
    // The rows libpng gives must be the picture's rows, or its sample's pixels.
    const std::uint64_t Bits = AHeader->PackedBits != 0
                                   ? AHeader->PackedBits
                                   : QImage::toPixelFormat(AHeader->Format).bitsPerPixel();
    return png_get_rowbytes(APng, AInfo) == (AHeader->Width * Bits + 7) / 8;
}

enum class TRowsResult { Read, Invalid, Stopped };

// Where decoded rows go, and what is asked between them.
struct TRowTarget {
    uchar *Bits;
    qsizetype BytesPerLine;
    int PixelBytes;
    png_bytep Row; // one whole row, for a sample
    const TPictureRequest *Request;
};

// libpng reads whatever image data follows the last row while reading that row; it may take
// of the file what the row could hold, and little more.
void ReadRow(png_structp APng, png_bytep ARow, std::uint64_t &ARowsLeft, const THeader &AHeader) {
    auto &Input = *static_cast<TPngInput *>(png_get_io_ptr(APng));
    if (--ARowsLeft == 0)
        Input.FeedLimit = Input.Fed + 2 * AHeader.StoredRowBytes + LastRowSlack;
    png_read_row(APng, ARow, nullptr);
    if (ARowsLeft == 0)
        Input.FeedLimit = std::numeric_limits<std::uint64_t>::max();
}

// Reads every row of every pass, keeps the sampled ones, and then the chunks after the pixels.
TRowsResult ReadRows(png_structp APng, const THeader &AHeader, const TRowTarget &ATarget) {
    if (setjmp(png_jmpbuf(APng)))
        return TRowsResult::Invalid;
    const std::stop_token &Stop = ATarget.Request->Stop;
    const int Passes = AHeader.Interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    if (AHeader.Step == 1) {
        std::uint64_t RowsLeft = std::uint64_t{AHeader.Height} * Passes;
        TReadProgress Progress(*ATarget.Request, RowsLeft);
        for (int Pass = 0; Pass < Passes; ++Pass)
            for (png_uint_32 Y = 0; Y < AHeader.Height; ++Y) {
                if (Stop.stop_requested())
                    return TRowsResult::Stopped;
                ReadRow(APng, ATarget.Bits + ATarget.BytesPerLine * Y, RowsLeft, AHeader);
                Progress.Done();
            }
    } else {
        // Each pass holds the pixels at its own rows and columns; libpng skips empty passes.
        std::uint64_t Rows = 0;
        for (int Pass = 0; Pass < Passes; ++Pass)
            if (!AHeader.Interlaced || (PNG_PASS_COLS(AHeader.Width, Pass) != 0 &&
                                        PNG_PASS_ROWS(AHeader.Height, Pass) != 0))
                Rows += AHeader.Interlaced ? PNG_PASS_ROWS(AHeader.Height, Pass) : AHeader.Height;
        TReadProgress Progress(*ATarget.Request, Rows);
        std::uint64_t RowsLeft = Rows;
        const png_uint_32 Step = static_cast<png_uint_32>(AHeader.Step);
        for (int Pass = 0; Pass < Passes; ++Pass) {
            const png_uint_32 Columns =
                AHeader.Interlaced ? PNG_PASS_COLS(AHeader.Width, Pass) : AHeader.Width;
            const png_uint_32 PassRows =
                AHeader.Interlaced ? PNG_PASS_ROWS(AHeader.Height, Pass) : AHeader.Height;
            if (Columns == 0 || PassRows == 0)
                continue;
            for (png_uint_32 PassRow = 0; PassRow < PassRows; ++PassRow) {
                if (Stop.stop_requested())
                    return TRowsResult::Stopped;
                ReadRow(APng, ATarget.Row, RowsLeft, AHeader);
                Progress.Done();
                const png_uint_32 Y =
                    AHeader.Interlaced ? PNG_ROW_FROM_PASS_ROW(PassRow, Pass) : PassRow;
                if (Y % Step != 0)
                    continue;
                uchar *Sampled = ATarget.Bits + ATarget.BytesPerLine * (Y / Step);
                for (png_uint_32 Column = 0; Column < Columns; ++Column) {
                    const png_uint_32 X =
                        AHeader.Interlaced ? PNG_COL_FROM_PASS_COL(Column, Pass) : Column;
                    if (X % Step != 0)
                        continue;
                    if (AHeader.PackedBits == 0) {
                        std::memcpy(Sampled + std::size_t{X / Step} * ATarget.PixelBytes,
                                    ATarget.Row + std::size_t{Column} * ATarget.PixelBytes,
                                    static_cast<std::size_t>(ATarget.PixelBytes));
                    } else {
                        // The leftmost pixel in a byte's highest bits.
                        const std::size_t Bit = std::size_t{Column} * AHeader.PackedBits;
                        Sampled[X / Step] = static_cast<uchar>(
                            ATarget.Row[Bit / 8] >> (8 - AHeader.PackedBits - Bit % 8) &
                            ((1u << AHeader.PackedBits) - 1));
                    }
                }
            }
        }
    }
    if (Stop.stop_requested())
        return TRowsResult::Stopped;
    png_read_end(APng, nullptr);
    return TRowsResult::Read;
}

// The failure that stopped libpng: a stop asked for, a read error, too much image data, or a
// fault of the file's format in libpng's words.
[[noreturn]] void ThrowReadFailure(const TPngInput &AInput, const TPngError &AError) {
    if (AInput.Stopped)
        throw ECancelled();
    if (AInput.ReadError != 0)
        throw EPngReadError(std::strerror(AInput.ReadError));
    if (AInput.Excess)
        throw EPngExcessData();
    throw EInvalidPng(AError.Reason);
}

TPictureRead Decode(TPngInput &AInput, const TPictureRequest &ARequest) {
    TPngError Error;
    const TPngReading Reading(Error);
    AInput.Stop = &ARequest.Stop;
    png_set_read_fn(Reading.Png(), &AInput, ReadBytes);
    THeader Header;
    if (!ReadHeader(Reading.Png(), Reading.Info(), ARequest.Bound, &Header))
        ThrowReadFailure(AInput, Error);
    if (Header.Width > LargestPngSide || Header.Height > LargestPngSide)
        throw EPictureSize("PNG image is too large: " + std::to_string(Header.Width) + " x " +
                           std::to_string(Header.Height) + " pixels");
    const QSize Size(static_cast<int>(Header.Width), static_cast<int>(Header.Height));
    const QSize Kept = SampledSize(Size, Header.Step);
    CheckPictureSize(Kept.width(), Kept.height(), Header.Format, ARequest.MemoryLimit);
    if (ARequest.Stop.stop_requested())
        throw ECancelled();
    QImage Picture(Kept, Header.Format);
    if (Picture.isNull())
        CheckPictureSize(Kept.width(), Kept.height(), Header.Format, 0);
    if (Header.ColourCount > 0)
        Picture.setColorTable(QList<QRgb>(Header.Colours, Header.Colours + Header.ColourCount));
    const int PixelBytes = Picture.depth() / 8;
    std::vector<png_byte> Row(Header.Step == 1 ? 0
                                               : png_get_rowbytes(Reading.Png(), Reading.Info()));
    const TRowTarget Target{Picture.bits(), Picture.bytesPerLine(), PixelBytes, Row.data(),
                            &ARequest};
    switch (ReadRows(Reading.Png(), Header, Target)) {
    case TRowsResult::Invalid:
        ThrowReadFailure(AInput, Error);
    case TRowsResult::Stopped:
        throw ECancelled();
    case TRowsResult::Read:
        break;
    }
    return {Picture, Size};
}

} // namespace

bool HasPngSignature(const char *AHead, std::size_t ASize) {
    return ASize >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(AHead), 0, 8) == 0;
}

TPictureRead DecodePng(const char *AData, std::size_t ASize, const TPictureRequest &ARequest) {
    TPngInput Input;
    Input.Data = AData;
    Input.Size = ASize;
    return Decode(Input, ARequest);
}

TPictureRead ReadPngFile(int AHandle, const TPictureRequest &ARequest) {
    std::vector<char> Buffer(FileBufferSize);
    TPngInput Input;
    Input.Handle = AHandle;
    Input.Buffer = Buffer.data();
    return Decode(Input, ARequest);
}
