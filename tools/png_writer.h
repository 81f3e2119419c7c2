// SPDX-License-Identifier: MIT
#pragma once

// Writes PNG files of every colour type, bit depth and interlace method, and the pieces of one
// (chunks, a header) so that a test can build damaged files too.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace png {

enum TColourType : std::uint8_t {
    ctGrey = 0,
    ctRgb = 2,
    ctPalette = 3,
    ctGreyAlpha = 4,
    ctRgba = 6,
};

struct TPicture {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t BitDepth = 8;
    std::uint8_t ColourType = ctRgb;
    bool Interlaced = false;            // Adam7
    std::vector<std::uint32_t> Palette; // 0x00RRGGBB, written as PLTE when not empty
    // Fills ASamples with row AY's samples, left to right, Channels() values a pixel, each below
    // 2 to the power of BitDepth. Called once for each row, top to bottom (and again for each
    // interlace pass).
    std::function<void(std::uint32_t AY, std::uint16_t *ASamples)> Row;
    // Zero bytes compressed after the last row, as in a damaged file whose image data goes on
    // past its picture.
    std::uint64_t ExcessZeros = 0;
};

// Samples a pixel of the colour type: 1 to 4.
int Channels(std::uint8_t AColourType);

// The eight bytes every PNG file begins with.
std::string Signature();

// One chunk: length, type, data and the CRC of type and data.
std::string Chunk(const char *AType, const std::string &AData);

// The IHDR chunk, with the fields as given.
std::string HeaderChunk(std::uint32_t AWidth, std::uint32_t AHeight, std::uint8_t ABitDepth,
                        std::uint8_t AColourType, bool AInterlaced);

// The whole file: signature, IHDR, PLTE, one IDAT compressed as it is produced, IEND.
std::string EncodeFile(const TPicture &APicture);

} // namespace png
