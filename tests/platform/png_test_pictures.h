// SPDX-License-Identifier: MIT
#pragma once

// The table of real PNG captures the reader and the window are tested with: every colour type,
// bit depth and interlace method a capture comes in, and the picture each must give.

#include "tools/png_writer.h"

#include <QImage>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct TPngCase {
    const char *Name;
    std::uint8_t ColourType;
    std::uint8_t BitDepth;
    bool Interlaced;
    QImage::Format Kept; // the format the picture has in memory
};

inline void PrintTo(const TPngCase &ACase, std::ostream *AStream) {
    *AStream << ACase.Name;
}

inline const std::vector<TPngCase> &PngCases() {
    static const std::vector<TPngCase> Cases = {
        {"palette1", png::ctPalette, 1, false, QImage::Format_Mono},
        {"palette2", png::ctPalette, 2, false, QImage::Format_Indexed8},
        {"palette4", png::ctPalette, 4, false, QImage::Format_Indexed8},
        {"palette8", png::ctPalette, 8, false, QImage::Format_Indexed8},
        {"palette8_interlaced", png::ctPalette, 8, true, QImage::Format_Indexed8},
        {"grey8", png::ctGrey, 8, false, QImage::Format_Grayscale8},
        {"grey16", png::ctGrey, 16, false, QImage::Format_Grayscale8},
        {"rgb8", png::ctRgb, 8, false, QImage::Format_RGB32},
        {"rgb8_interlaced", png::ctRgb, 8, true, QImage::Format_RGB32},
        {"rgb16", png::ctRgb, 16, false, QImage::Format_RGB32},
        {"rgba8", png::ctRgba, 8, false, QImage::Format_ARGB32},
        {"rgba16_interlaced", png::ctRgba, 16, true, QImage::Format_ARGB32},
        {"grey1", png::ctGrey, 1, false, QImage::Format_Mono},
        {"grey1_interlaced", png::ctGrey, 1, true, QImage::Format_Mono},
        {"grey2", png::ctGrey, 2, false, QImage::Format_Indexed8},
        {"grey4_interlaced", png::ctGrey, 4, true, QImage::Format_Indexed8},
        {"palette1_interlaced", png::ctPalette, 1, true, QImage::Format_Mono},
        {"palette2_interlaced", png::ctPalette, 2, true, QImage::Format_Indexed8},
        {"grey_alpha8", png::ctGreyAlpha, 8, false, QImage::Format_ARGB32},
        {"grey_alpha16_interlaced", png::ctGreyAlpha, 16, true, QImage::Format_ARGB32},
    };
    return Cases;
}

namespace png_test {

inline std::uint32_t Noise(std::uint32_t AX, std::uint32_t AY) {
    std::uint32_t Value = AY * 65599U + AX;
    Value ^= Value >> 16;
    Value *= 0x7feb352dU;
    Value ^= Value >> 15;
    Value *= 0x846ca68bU;
    return Value ^ (Value >> 16);
}

// Palette colours are never near white, so that every printed pixel counts; entry 0 is black.
inline std::uint32_t PaletteColour(std::uint32_t AIndex) {
    return AIndex == 0 ? 0 : (AIndex % 200) << 16 | ((AIndex * 7) % 200) << 8 | (AIndex * 13) % 200;
}

// The 8-bit value of sample AChannel at AX, AY: a black frame around noise below 200 (opaque
// where it is alpha). 16-bit pictures store it times 257, so that 8 bits hold it exactly;
// palette and grey pictures of fewer bits store it modulo their number of values.
inline std::uint32_t Sample8(std::uint32_t AX, std::uint32_t AY, std::uint32_t AWidth,
                             std::uint32_t AHeight, int AChannel, int AChannels) {
    if (AChannel == 3 || (AChannels == 2 && AChannel == 1))
        return 255;
    if (AX == 0 || AY == 0 || AX == AWidth - 1 || AY == AHeight - 1)
        return 0;
    return (Noise(AX, AY) >> (8 * AChannel)) % 200;
}

} // namespace png_test

// The file of a case, AWidth x AHeight pixels, with AExcessZeros compressed after its last row.
inline std::string PngFile(const TPngCase &ACase, std::uint32_t AWidth, std::uint32_t AHeight,
                           std::uint64_t AExcessZeros = 0) {
    png::TPicture Picture;
    Picture.ExcessZeros = AExcessZeros;
    Picture.Width = AWidth;
    Picture.Height = AHeight;
    Picture.BitDepth = ACase.BitDepth;
    Picture.ColourType = ACase.ColourType;
    Picture.Interlaced = ACase.Interlaced;
    const int Channels = png::Channels(ACase.ColourType);
    if (ACase.ColourType == png::ctPalette) {
        for (std::uint32_t I = 0; I < (1u << ACase.BitDepth); ++I)
            Picture.Palette.push_back(ACase.BitDepth == 1 ? (I == 0 ? 0 : 0xFFFFFF)
                                                          : png_test::PaletteColour(I));
    }
    Picture.Row = [=](std::uint32_t AY, std::uint16_t *ASamples) {
        for (std::uint32_t X = 0; X < AWidth; ++X)
            for (int C = 0; C < Channels; ++C) {
                const std::uint32_t Value = png_test::Sample8(X, AY, AWidth, AHeight, C, Channels);
                *ASamples++ = static_cast<std::uint16_t>(ACase.BitDepth < 8 ||
                                                                 ACase.ColourType == png::ctPalette
                                                             ? Value % (1u << ACase.BitDepth)
                                                         : ACase.BitDepth == 16 ? Value * 257
                                                                                : Value);
            }
    };
    return png::EncodeFile(Picture);
}

// What the file of a case shows, as ARGB32.
inline QImage PngPicture(const TPngCase &ACase, std::uint32_t AWidth, std::uint32_t AHeight) {
    QImage Picture(static_cast<int>(AWidth), static_cast<int>(AHeight), QImage::Format_ARGB32);
    const int Channels = png::Channels(ACase.ColourType);
    for (std::uint32_t Y = 0; Y < AHeight; ++Y)
        for (std::uint32_t X = 0; X < AWidth; ++X) {
            auto Value = [&](int AChannel) {
                return static_cast<int>(
                    png_test::Sample8(X, Y, AWidth, AHeight, AChannel, Channels));
            };
            QRgb Colour;
            if (ACase.ColourType == png::ctPalette) {
                const std::uint32_t Index = Value(0) % (1u << ACase.BitDepth);
                Colour = 0xFF000000u | (ACase.BitDepth == 1 ? (Index == 0 ? 0 : 0xFFFFFF)
                                                            : png_test::PaletteColour(Index));
            } else if (Channels == 1 && ACase.BitDepth < 8) {
                const int Levels = (1 << ACase.BitDepth) - 1;
                const int Level = Value(0) % (Levels + 1) * 255 / Levels;
                Colour = qRgb(Level, Level, Level);
            } else if (Channels <= 2) {
                Colour = qRgba(Value(0), Value(0), Value(0), Channels == 2 ? Value(1) : 255);
            } else {
                Colour = qRgba(Value(0), Value(1), Value(2), Channels == 4 ? Value(3) : 255);
            }
            Picture.setPixel(static_cast<int>(X), static_cast<int>(Y), Colour);
        }
    return Picture;
}
