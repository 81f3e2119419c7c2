// SPDX-License-Identifier: MIT
// Loading board captures, BMP and PNG, with our readers beside Qt's own QImageReader, on the
// same files: time per load (Google Benchmark), then the peak memory of one load in a fresh
// process.
// Then the open dialog's preview of the large captures, and the two page sizes a large picture
// can be written in, on fresh memory and on memory fragmented first.
//   bmp_bench                           run everything
//   bmp_bench --peak READER WARM FILE   (internal) load WARM, a small file of the same kind, so
//                                       that code pages count for neither reader, then FILE once;
//                                       print the growth of the peak RSS and the image size in kB
#include "platform/pictures/bmp_reader.h"
#include "platform/pictures/picture_file.h"
#include "platform/pictures/picture_preview.h"
#include "tools/bmp_writer.h"
#include "tools/png_writer.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

struct TCapture {
    std::string Name;
    int Width;
    int Height;
    int BitCount; // PNG: 24 RGB, 8 palette, 1 grey
    bool Rle;
    bool Png = false;
};

const std::vector<TCapture> Captures = {
    {"24-bit 4000x3000", 4000, 3000, 24, false},
    {"8-bit 4000x3000", 4000, 3000, 8, false},
    {"1-bit 4000x3000", 4000, 3000, 1, false},
    {"RLE8 4000x3000", 4000, 3000, 8, true},
    {"24-bit 16000x12000", 16000, 12000, 24, false},
    {"8-bit 16000x12000", 16000, 12000, 8, false},
    {"1-bit 16000x12000", 16000, 12000, 1, false},
    {"PNG RGB 4000x3000", 4000, 3000, 24, false, true},
    {"PNG palette 4000x3000", 4000, 3000, 8, false, true},
    {"PNG 1-bit 4000x3000", 4000, 3000, 1, false, true},
    {"PNG RGB 16000x12000", 16000, 12000, 24, false, true},
    {"PNG palette 16000x12000", 16000, 12000, 8, false, true},
    {"PNG 1-bit 16000x12000", 16000, 12000, 1, false, true},
};

// Something like a board capture: a flat background, horizontal and vertical tracks and square
// pads in a few colours (palette indexes 0 to 3).
std::uint32_t BoardIndex(int AX, int AY) {
    if ((AX % 160) < 24 && (AY % 120) < 24)
        return 3; // pad
    if ((AY % 40) < 6 && (AX / 400) % 3 != 1)
        return 1; // horizontal track
    if ((AX % 97) < 5 && (AY / 300) % 2 == 0)
        return 2; // vertical track
    return 0;
}

const std::uint32_t BoardColours[] = {0x003C00, 0xC8A028, 0xB40000, 0x0000A0};

std::vector<std::uint32_t> BoardRow(const TCapture &ACapture, int AY) {
    std::vector<std::uint32_t> Row(static_cast<std::size_t>(ACapture.Width));
    for (int X = 0; X < ACapture.Width; ++X) {
        const std::uint32_t Index = BoardIndex(X, AY);
        Row[X] = ACapture.BitCount == 24  ? BoardColours[Index]
                 : ACapture.BitCount == 1 ? (Index != 0 ? 1 : 0)
                                          : Index;
    }
    return Row;
}

void WritePngCapture(const TCapture &ACapture, const std::string &APath) {
    png::TPicture Picture;
    Picture.Width = static_cast<std::uint32_t>(ACapture.Width);
    Picture.Height = static_cast<std::uint32_t>(ACapture.Height);
    Picture.BitDepth = ACapture.BitCount == 1 ? 1 : 8;
    Picture.ColourType = ACapture.BitCount == 24  ? png::ctRgb
                         : ACapture.BitCount == 8 ? png::ctPalette
                                                  : png::ctGrey;
    if (ACapture.BitCount == 8)
        Picture.Palette.assign(std::begin(BoardColours), std::end(BoardColours));
    Picture.Row = [ACapture](std::uint32_t AY, std::uint16_t *ASamples) {
        for (const std::uint32_t Value : BoardRow(ACapture, static_cast<int>(AY))) {
            if (ACapture.BitCount != 24) {
                *ASamples++ = static_cast<std::uint16_t>(Value);
                continue;
            }
            for (const int Shift : {16, 8, 0})
                *ASamples++ = static_cast<std::uint16_t>(Value >> Shift & 0xFF);
        }
    };
    std::ofstream(APath, std::ios::binary) << png::EncodeFile(Picture);
}

void WriteCapture(const TCapture &ACapture, const std::string &APath) {
    if (ACapture.Png) {
        WritePngCapture(ACapture, APath);
        return;
    }
    bmp::THeader Header;
    Header.Width = ACapture.Width;
    Header.Height = ACapture.Height;
    Header.BitCount = static_cast<std::uint16_t>(ACapture.BitCount);
    if (ACapture.BitCount == 1)
        Header.Palette = {0x000000, 0xFFFFFF};
    else if (ACapture.BitCount == 8)
        Header.Palette.assign(std::begin(BoardColours), std::end(BoardColours));
    std::ofstream File(APath, std::ios::binary);
    if (ACapture.Rle) {
        Header.Compression = bmp::cmRle8;
        std::vector<std::uint32_t> Pixels;
        for (int Y = 0; Y < ACapture.Height; ++Y) {
            const std::vector<std::uint32_t> Row = BoardRow(ACapture, Y);
            Pixels.insert(Pixels.end(), Row.begin(), Row.end());
        }
        File << bmp::EncodeFile(Header, bmp::CompressRle(8, ACapture.Width, Pixels));
        return;
    }
    const std::uint64_t Stride =
        (static_cast<std::uint64_t>(ACapture.Width) * ACapture.BitCount + 31) / 32 * 4;
    File << bmp::EncodeHeaders(Header, static_cast<std::uint32_t>(Stride * ACapture.Height));
    for (int Y = ACapture.Height - 1; Y >= 0; --Y) {
        const std::vector<std::uint32_t> Row = BoardRow(ACapture, Y);
        File << bmp::PackRow(ACapture.BitCount, Row.data(), ACapture.Width);
    }
}

QImage LoadWithQt(const QString &AFileName) {
    QImageReader Reader(AFileName, AFileName.endsWith(".png") ? "png" : "bmp");
    return Reader.read();
}

QImage Load(const std::string &AReader, const QString &AFileName) {
    if (AReader == "qt")
        return LoadWithQt(AFileName);
    if (AReader == "preview")
        return LoadPictureFile(AFileName, TPicturePreview::Bound).Picture;
    return LoadPictureFile(AFileName).Picture;
}

long StatusKilobytes(const char *AField) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(AField, 0) == 0)
            return std::stol(Line.substr(std::strlen(AField)));
    return -1;
}

int PeakMemoryChild(const std::string &AReader, const QString &AWarmUp, const QString &AFileName) {
    Load(AReader, AWarmUp);
    const long Before = StatusKilobytes("VmRSS:");
    const QImage Image = Load(AReader, AFileName);
    const long Peak = StatusKilobytes("VmHWM:");
    std::printf("%ld %lld\n", Peak - Before, static_cast<long long>(Image.sizeInBytes() / 1024));
    return Image.isNull() ? 1 : 0;
}

// Peak growth and image size in kB, from a fresh process.
std::pair<long, long> PeakMemory(const char *ASelf, const std::string &AReader,
                                 const std::string &AWarmUp, const std::string &APath) {
    const std::string Command =
        std::string("'") + ASelf + "' --peak " + AReader + " '" + AWarmUp + "' '" + APath + "'";
    FILE *Child = ::popen(Command.c_str(), "r");
    long Peak = -1, Image = -1;
    if (Child == nullptr)
        return {Peak, Image};
    if (std::fscanf(Child, "%ld %ld", &Peak, &Image) != 2)
        Peak = Image = -1;
    ::pclose(Child);
    return {Peak, Image};
}

long MemAvailableKilobytes() {
    std::ifstream Info("/proc/meminfo");
    std::string Key, Unit;
    long Kilobytes = 0;
    while (Info >> Key >> Kilobytes >> Unit)
        if (Key == "MemAvailable:")
            return Kilobytes;
    return 0;
}

// A share of the available memory written in 4 KiB pages and given back but one page in every
// 64, so that hardly a 2 MiB block of physical memory is free in one piece: the state of a
// machine that has run for a while.
class TFragmentedMemory {
public:
    static constexpr double Share = 0.75;

    TFragmentedMemory() : FSize(static_cast<std::size_t>(MemAvailableKilobytes() * Share) << 10) {
        constexpr std::size_t Block = 256 << 10, Page = 4 << 10;
        FSize -= FSize % Block;
        FStart = static_cast<char *>(
            ::mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (FStart == MAP_FAILED) {
            FStart = nullptr;
            return;
        }
        ::madvise(FStart, FSize, MADV_NOHUGEPAGE);
        if (::madvise(FStart, FSize, MADV_POPULATE_WRITE) != 0)
            std::memset(FStart, 1, FSize);
        for (std::size_t At = 0; At < FSize; At += Block)
            ::madvise(FStart + At + Page, Block - Page, MADV_DONTNEED);
    }
    ~TFragmentedMemory() {
        if (FStart != nullptr)
            ::munmap(FStart, FSize);
    }
    TFragmentedMemory(const TFragmentedMemory &) = delete;
    TFragmentedMemory &operator=(const TFragmentedMemory &) = delete;

private:
    std::size_t FSize;
    char *FStart = nullptr;
};

// How the pages of a large picture are had: a 4 KiB page at each first write (the system's
// default), all 4 KiB pages at once before writing (MADV_POPULATE_WRITE), or 2 MiB pages at
// each first write (MADV_HUGEPAGE).
enum TPages { pgFaulted, pgPopulated, pgHuge };
const char *const PageNames[] = {"4 KiB pages", "4 KiB pages populated", "2 MiB pages"};

// Fresh memory the size of the large 24-bit picture, written once from start to end.
void WriteFreshMemory(TPages APages) {
    constexpr std::size_t Size = std::size_t{16000} * 3 * 12000;
    void *Start = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Start == MAP_FAILED)
        return;
    if (APages == pgHuge)
        ::madvise(Start, Size, MADV_HUGEPAGE);
    if (APages == pgPopulated)
        ::madvise(Start, Size, MADV_POPULATE_WRITE);
    std::memset(Start, 1, Size);
    benchmark::DoNotOptimize(Start);
    benchmark::ClobberMemory();
    ::munmap(Start, Size);
}

// Each iteration on memory fragmented anew: the first large picture after a while, not one
// that reuses the blocks the previous iteration's compaction made.
template <typename TWork> void RegisterOnFragmentedMemory(const std::string &AName, TWork AWork) {
    benchmark::RegisterBenchmark(AName.c_str(),
                                 [AWork](benchmark::State &AState) {
                                     for (auto _ : AState) {
                                         AState.PauseTiming();
                                         auto Fragments = std::make_unique<TFragmentedMemory>();
                                         AState.ResumeTiming();
                                         AWork(AState);
                                         AState.PauseTiming();
                                         Fragments.reset();
                                         AState.ResumeTiming();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int AArgc, char **AArgv) {
    QCoreApplication Application(AArgc, AArgv);
    QImageReader::setAllocationLimit(0);
    if (AArgc == 5 && std::strcmp(AArgv[1], "--peak") == 0)
        return PeakMemoryChild(AArgv[2], QString::fromLocal8Bit(AArgv[3]),
                               QString::fromLocal8Bit(AArgv[4]));

    QTemporaryDir Folder;
    std::vector<std::string> Paths, WarmUps;
    for (const TCapture &Capture : Captures) {
        std::string FileName = Capture.Name;
        std::replace(FileName.begin(), FileName.end(), ' ', '-');
        const std::string Extension = Capture.Png ? ".png" : ".bmp";
        Paths.push_back(
            Folder.filePath(QString::fromStdString(FileName + Extension)).toStdString());
        WriteCapture(Capture, Paths.back());
        WarmUps.push_back(
            Folder.filePath(QString::fromStdString("warm-" + FileName + Extension)).toStdString());
        WriteCapture({Capture.Name, 64, 48, Capture.BitCount, Capture.Rle, Capture.Png},
                     WarmUps.back());
    }
    for (std::size_t I = 0; I < Captures.size(); ++I) {
        const QString Path = QString::fromStdString(Paths[I]);
        const bool Slow =
            Captures[I].Width > 4000 && (Captures[I].BitCount != 1 || Captures[I].Png);
        for (const std::string Reader : {"LoadPictureFile", "QImageReader"}) {
            auto *Benchmark = benchmark::RegisterBenchmark(
                (Reader + "/" + Captures[I].Name).c_str(),
                [Path, Reader](benchmark::State &AState) {
                    for (auto _ : AState) {
                        QImage Image = Load(Reader == "QImageReader" ? "qt" : "ours", Path);
                        if (Image.isNull())
                            AState.SkipWithError("not loaded");
                        benchmark::DoNotOptimize(Image.constBits());
                    }
                });
            Benchmark->Unit(benchmark::kMillisecond);
            if (Slow)
                Benchmark->Iterations(3);
        }
    }
    // What the open dialog's preview reads of the large captures.
    for (std::size_t I = 0; I < Captures.size(); ++I) {
        if (Captures[I].Width <= 4000)
            continue;
        const QString Path = QString::fromStdString(Paths[I]);
        benchmark::RegisterBenchmark(("Preview/" + Captures[I].Name).c_str(),
                                     [Path](benchmark::State &AState) {
                                         for (auto _ : AState)
                                             benchmark::DoNotOptimize(
                                                 Load("preview", Path).constBits());
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // The page sizes a large picture can be written in, then the same on fragmented memory.
    for (const TPages Pages : {pgFaulted, pgPopulated, pgHuge}) {
        const std::string Name = std::string("Write 549 MiB/") + PageNames[Pages];
        benchmark::RegisterBenchmark(Name.c_str(),
                                     [Pages](benchmark::State &AState) {
                                         for (auto _ : AState)
                                             WriteFreshMemory(Pages);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        RegisterOnFragmentedMemory(Name + "/fragmented",
                                   [Pages](benchmark::State &) { WriteFreshMemory(Pages); });
    }
    const QString Large = QString::fromStdString(Paths[4]);
    for (const std::string Reader : {"LoadPictureFile", "QImageReader"})
        RegisterOnFragmentedMemory(
            Reader + "/" + Captures[4].Name + "/fragmented", [Large, Reader](benchmark::State &) {
                benchmark::DoNotOptimize(
                    Load(Reader == "QImageReader" ? "qt" : "ours", Large).constBits());
            });
    benchmark::Initialize(&AArgc, AArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nPeak memory of one load in a fresh process (growth of the peak RSS, kB)\n");
    std::printf("%-24s %12s %12s %12s %12s\n", "File", "ours", "ours image", "Qt", "Qt image");
    for (std::size_t I = 0; I < Captures.size(); ++I) {
        const auto Ours = PeakMemory(AArgv[0], "ours", WarmUps[I], Paths[I]);
        const auto Qt = PeakMemory(AArgv[0], "qt", WarmUps[I], Paths[I]);
        std::printf("%-24s %12ld %12ld %12ld %12ld\n", Captures[I].Name.c_str(), Ours.first,
                    Ours.second, Qt.first, Qt.second);
    }
    std::printf("\nPeak memory of one preview in a fresh process (kB)\n");
    for (std::size_t I = 0; I < Captures.size(); ++I) {
        if (Captures[I].Width <= 4000)
            continue;
        const auto Preview = PeakMemory(AArgv[0], "preview", WarmUps[I], Paths[I]);
        std::printf("%-24s %12ld %12ld\n", Captures[I].Name.c_str(), Preview.first, Preview.second);
    }
    return 0;
}
