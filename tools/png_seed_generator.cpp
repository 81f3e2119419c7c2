// SPDX-License-Identifier: MIT
// Writes small PNG files of every colour type, bit depth and interlace method, and a few with
// the chunks a capture may carry (transparency, compressed text), into the folder given, as
// seeds for the PNG fuzzer: png_seed_generator <folder>
#include "tools/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// 9 x 7 pixels: an odd width, so that every depth ends its rows inside a byte, and enough rows
// and columns for every interlace pass.
png::TPicture Picture(std::uint8_t AColourType, std::uint8_t ABitDepth, bool AInterlaced) {
    png::TPicture Result;
    Result.Width = 9;
    Result.Height = 7;
    Result.ColourType = AColourType;
    Result.BitDepth = ABitDepth;
    Result.Interlaced = AInterlaced;
    if (AColourType == png::ctPalette)
        for (std::uint32_t I = 0; I < (1u << ABitDepth); ++I)
            Result.Palette.push_back(I * 0x0A1B2Cu & 0xFFFFFF);
    const int Channels = png::Channels(AColourType);
    const std::uint32_t Values = 1u << ABitDepth;
    Result.Row = [=](std::uint32_t AY, std::uint16_t *ASamples) {
        for (std::uint32_t X = 0; X < 9; ++X)
            for (int C = 0; C < Channels; ++C)
                *ASamples++ = static_cast<std::uint16_t>((X * 37 + AY * 101 + C * 53) % Values);
    };
    return Result;
}

// AFile with AChunk put before its IDAT chunk.
std::string Inserted(const std::string &AFile, const std::string &AChunk) {
    const std::size_t At = AFile.find("IDAT") - 4;
    return AFile.substr(0, At) + AChunk + AFile.substr(At);
}

bool Write(const std::string &AFolder, const std::string &AName, const std::string &ABytes) {
    std::ofstream File(AFolder + "/" + AName, std::ios::binary);
    File << ABytes;
    return static_cast<bool>(File);
}

} // namespace

int main(int AArgc, char **AArgv) {
    if (AArgc != 2) {
        std::fprintf(stderr, "usage: png_seed_generator <folder>\n");
        return 2;
    }
    const std::string Folder = AArgv[1];
    const struct {
        const char *Name;
        std::uint8_t ColourType;
        std::uint8_t BitDepths[5];
    } Kinds[] = {
        {"grey", png::ctGrey, {1, 2, 4, 8, 16}},
        {"palette", png::ctPalette, {1, 2, 4, 8}},
        {"rgb", png::ctRgb, {8, 16}},
        {"grey-alpha", png::ctGreyAlpha, {8, 16}},
        {"rgba", png::ctRgba, {8, 16}},
    };
    bool Written = true;
    for (const auto &Kind : Kinds)
        for (const std::uint8_t BitDepth : Kind.BitDepths) {
            if (BitDepth == 0)
                break;
            for (const bool Interlaced : {false, true}) {
                const std::string Name = std::string(Kind.Name) + std::to_string(BitDepth) +
                                         (Interlaced ? "-interlaced" : "") + ".png";
                Written &= Write(Folder, Name,
                                 png::EncodeFile(Picture(Kind.ColourType, BitDepth, Interlaced)));
            }
        }
    const std::string Palette = png::EncodeFile(Picture(png::ctPalette, 4, false));
    Written &= Write(Folder, "palette4-trns.png",
                     Inserted(Palette, png::Chunk("tRNS", std::string("\x00\x80\xff", 3))));
    Written &= Write(Folder, "rgb8-trns.png",
                     Inserted(png::EncodeFile(Picture(png::ctRgb, 8, false)),
                              png::Chunk("tRNS", std::string("\x00\x25\x00\x4a\x00\x35", 6))));
    const std::string Text(1000, 'a');
    uLongf Size = compressBound(static_cast<uLong>(Text.size()));
    std::string Compressed(Size, '\0');
    compress2(reinterpret_cast<Bytef *>(Compressed.data()), &Size,
              reinterpret_cast<const Bytef *>(Text.data()), static_cast<uLong>(Text.size()), 9);
    Compressed.resize(Size);
    Written &=
        Write(Folder, "palette4-ztxt.png",
              Inserted(Palette, png::Chunk("zTXt", std::string("Comment\0\0", 9) + Compressed)));
    return Written ? 0 : 1;
}
