// SPDX-License-Identifier: MIT
// Saving a calibration after one nudge, beside a single fsync of the same file: the save is
// one replacement of the file, so it should cost about one fsync plus a rename.
#include "core/ini_file.h"
#include "core/settings_files.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A folder beside the usual temporary files, on the disk a user's bitmaps would be on.
class TBenchFolder {
public:
    TBenchFolder() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "tavrel-bench-XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            std::abort();
        FPath = Pattern;
    }
    ~TBenchFolder() {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    std::string File(const char *AName) const { return (FPath / AName).string(); }

private:
    std::filesystem::path FPath;
};

const TBenchFolder &Folder() {
    static const TBenchFolder Instance;
    return Instance;
}

// A calibration of 300 mils from column 412, its second mark one column further each call.
const TCalibration &NudgedCalibration() {
    static TCalibration Calibration = [] {
        TCalibration Start;
        Start.ChooseReference(300);
        Start.MarkColumn(412);
        Start.MarkColumn(1612);
        return Start;
    }();
    Calibration.NudgeX2(+1);
    return Calibration;
}

// One nudge of the second mark: all keys in one replacement of board.ini.
void NudgeSave(benchmark::State &AState) {
    const std::string Bitmap = Folder().File("board.bmp");
    for (auto _ : AState)
        WriteCalibration(Folder().File("Tavrel.ini"), Bitmap, NudgedCalibration());
}

// The same with a second hard link to the file, which is then rewritten in place.
void NudgeSaveInPlace(benchmark::State &AState) {
    const std::string Bitmap = Folder().File("linked.bmp");
    WriteCalibration(Folder().File("Tavrel.ini"), Bitmap, NudgedCalibration());
    std::error_code Error;
    std::filesystem::create_hard_link(Folder().File("linked.ini"), Folder().File("link.ini"),
                                      Error);
    for (auto _ : AState)
        WriteCalibration(Folder().File("Tavrel.ini"), Bitmap, NudgedCalibration());
}

// How a nudge was saved before: three replacements, one for each key.
void ThreeKeyWrites(benchmark::State &AState) {
    const std::string FileName = Folder().File("three.ini");
    std::int32_t X2 = 1612;
    for (auto _ : AState) {
        WriteIniString(FileName, "settings", "x1", "412");
        WriteIniString(FileName, "settings", "x2", std::to_string(++X2));
        WriteIniString(FileName, "settings", "buttonmils", "300");
    }
}

// The floor: open the saved file, write its bytes again where they are, fsync, close.
void SingleFsync(benchmark::State &AState) {
    const std::string FileName = Folder().File("fsync.ini");
    const std::string Content = "[settings]\r\nx1=412\r\nx2=1613\r\nbuttonmils=300\r\n";
    for (auto _ : AState) {
        const int Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (Fd < 0 || ::pwrite(Fd, Content.data(), Content.size(), 0) < 0 || ::fsync(Fd) != 0)
            AState.SkipWithError("cannot write the file");
        ::close(Fd);
    }
}

} // namespace

BENCHMARK(NudgeSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NudgeSaveInPlace)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ThreeKeyWrites)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SingleFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
