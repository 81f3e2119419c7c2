// SPDX-License-Identifier: MIT
#include "tools/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace png {

namespace {

// Big-endian, most significant byte first, as PNG stores its lengths, CRCs and sizes.
void Append32(std::string &AData, std::uint32_t AValue) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        AData += static_cast<char>((AValue >> Shift) & 0xFF);
}

// Adam7: the first column and row of each pass and the steps between them.
struct TPass {
    std::uint32_t X0, Y0, Dx, Dy;
};
// Pass 2 ({4, 0, 8, 8}), for instance, takes column 4 and every eighth column after it, in rows 0,
// 8 and so on.
constexpr std::array<TPass, 7> Adam7{{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

// Deflates the filtered rows as they come, so a huge picture never sits in memory whole.
class TDeflater {
public:
    // Z_BEST_SPEED is level 1. The constructor throws if zlib cannot start, so the destructor only
    // ever runs on a stream that was initialised.
    TDeflater() {
        if (deflateInit(&FStream, Z_BEST_SPEED) != Z_OK)
            throw std::runtime_error("deflateInit failed");
    }
    ~TDeflater() { deflateEnd(&FStream); }
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;

    // deflate is called again while it fills the whole 64 KiB buffer, since more output may be
    // pending. When finishing, the calls go on until Z_STREAM_END. All of AData is consumed before
    // the call returns.
    void Add(const std::string &AData, int AFlush = Z_NO_FLUSH) {
        FStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.data()));
        FStream.avail_in = static_cast<uInt>(AData.size());
        int Result;
        do {
            std::array<char, 65536> Buffer;
            FStream.next_out = reinterpret_cast<Bytef *>(Buffer.data());
            FStream.avail_out = Buffer.size();
            Result = deflate(&FStream, AFlush);
            FOutput.append(Buffer.data(), Buffer.size() - FStream.avail_out);
        } while (FStream.avail_out == 0 || (AFlush == Z_FINISH && Result != Z_STREAM_END));
    }
    // Flushes the stream with empty input and hands back everything compressed so far.
    std::string Finish() {
        Add({}, Z_FINISH);
        return std::move(FOutput);
    }

private:
    // The zero-initialised z_stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream FStream{};
    std::string FOutput;
};

// One stored row: filter type 0, then the samples packed big-endian, most significant bits
// first below 8 bits.
std::string PackRow(const std::vector<std::uint16_t> &ASamples, int ABitDepth) {
    // The leading byte is the row's filter type, 0 (none).
    std::string Row(1, '\0');
    if (ABitDepth == 16) {
        for (std::uint16_t Sample : ASamples) {
            Row += static_cast<char>(Sample >> 8);
            Row += static_cast<char>(Sample & 0xFF);
        }
        return Row;
    }
    // Used counts the bits filled in the last byte, and 8 forces a new byte. At depth 2, the
    // samples 3, 1 and 2 give 0xC0 | 0x10 | 0x08 = 0xD8, and the unused low bits stay zero.
    int Used = 8;
    for (std::uint16_t Sample : ASamples) {
        if (Used == 8) {
            Row += '\0';
            Used = 0;
        }
        Used += ABitDepth;
        // A sample must be below 2 to the power of ABitDepth, as the Row contract requires;
        // otherwise it would spill into the bits of its neighbours.
        Row.back() = static_cast<char>(Row.back() | (Sample << (8 - Used)));
    }
    return Row;
}

} // namespace

// ctGrey and ctPalette take one sample, and so does any unlisted value.
int Channels(std::uint8_t AColourType) {
    switch (AColourType) {
    case ctRgb:
        return 3;
    case ctGreyAlpha:
        return 2;
    case ctRgba:
        return 4;
    default:
        return 1;
    }
}

std::string Signature() {
    return std::string("\x89PNG\r\n\x1a\n", 8);
}

std::string Chunk(const char *AType, const std::string &AData) {
    std::string Result;
    Append32(Result, static_cast<std::uint32_t>(AData.size()));
    const std::string Body = std::string(AType, 4) + AData;
    Result += Body;
    // The CRC covers the type and the data but not the length. AType must point to at least four
    // characters.
    Append32(Result, static_cast<std::uint32_t>(
                         crc32(0, reinterpret_cast<const Bytef *>(Body.data()), Body.size())));
    return Result;
}

std::string HeaderChunk(std::uint32_t AWidth, std::uint32_t AHeight, std::uint8_t ABitDepth,
                        std::uint8_t AColourType, bool AInterlaced) {
    std::string Data;
    Append32(Data, AWidth);
    Append32(Data, AHeight);
    Data += static_cast<char>(ABitDepth);
    Data += static_cast<char>(AColourType);
    Data += '\0'; // deflate
    Data += '\0'; // adaptive filtering
    Data += static_cast<char>(AInterlaced ? 1 : 0);
    return Chunk("IHDR", Data);
}

std::string EncodeFile(const TPicture &APicture) {
    std::string File = Signature() + HeaderChunk(APicture.Width, APicture.Height, APicture.BitDepth,
                                                 APicture.ColourType, APicture.Interlaced);
    if (!APicture.Palette.empty()) {
        std::string Entries;
        for (std::uint32_t Colour : APicture.Palette) {
            Entries += static_cast<char>(Colour >> 16 & 0xFF);
            Entries += static_cast<char>(Colour >> 8 & 0xFF);
            Entries += static_cast<char>(Colour & 0xFF);
        }
        File += Chunk("PLTE", Entries);
    }
    const int PixelSamples = Channels(APicture.ColourType);
    // Full holds one whole row of samples. Part holds the pixels of that row that the current pass
    // takes.
    std::vector<std::uint16_t> Full(std::size_t{APicture.Width} * PixelSamples);
    std::vector<std::uint16_t> Part;
    TDeflater Deflater;
    const std::vector<TPass> Passes = APicture.Interlaced
                                          ? std::vector<TPass>(Adam7.begin(), Adam7.end())
                                          : std::vector<TPass>{{0, 0, 1, 1}};
    for (const TPass &Pass : Passes) {
        // When Width is at most X0, the pass has no pixels, so it also gets no filter bytes. With
        // width 4, for instance, pass 2 is skipped. Passes starting below the last row add nothing
        // either, because of the row loop's condition.
        if (Pass.X0 >= APicture.Width)
            continue; // an empty pass has no rows at all
        for (std::uint32_t Y = Pass.Y0; Y < APicture.Height; Y += Pass.Dy) {
            APicture.Row(Y, Full.data());
            Part.clear();
            for (std::uint32_t X = Pass.X0; X < APicture.Width; X += Pass.Dx)
                for (int S = 0; S < PixelSamples; ++S)
                    Part.push_back(Full[std::size_t{X} * PixelSamples + S]);
            Deflater.Add(PackRow(Part, APicture.BitDepth));
        }
    }
    // Excess zeros are fed in pieces of 1 MiB at most, so even a huge ExcessZeros uses bounded
    // memory.
    const std::string Zeros(std::size_t{1} << 20, '\0');
    for (std::uint64_t Left = APicture.ExcessZeros; Left > 0;) {
        const std::size_t Part =
            static_cast<std::size_t>(std::min<std::uint64_t>(Left, Zeros.size()));
        Deflater.Add(Zeros.substr(0, Part));
        Left -= Part;
    }
    // All image data goes into a single IDAT chunk, written only after the last row has been
    // compressed.
    File += Chunk("IDAT", Deflater.Finish());
    File += Chunk("IEND", {});
    return File;
}

} // namespace png
