// SPDX-License-Identifier: MIT
#include "core/settings_files.h"

#include "core/ini_file.h"
#include "core/numbers.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *Section = "settings";
constexpr const char *PrinterDpiKey = "PrinterDPI";
constexpr std::int32_t DefaultPrinterDpi = 600;
constexpr std::int32_t DefaultCalibrationValue = 0;

// Decided by the permissions alone, so that no file is ever created to find out: permission
// bits, read-only file systems and immutable folders all count.
bool FolderWritable(const std::string &AFolder) {
    return ::faccessat(AT_FDCWD, AFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// $XDG_CONFIG_HOME/Tavrel, or .config/Tavrel in the home folder from $HOME or else the
// password database. Relative paths do not count; empty when no folder is left.
std::string PerUserFolder() {
    if (const char *ConfigHome = std::getenv("XDG_CONFIG_HOME"); ConfigHome && ConfigHome[0] == '/')
        return std::string(ConfigHome) + "/Tavrel";
    std::string Home;
    if (const char *Variable = std::getenv("HOME"); Variable && Variable[0] == '/') {
        Home = Variable;
    } else {
        passwd Entry{};
        passwd *Found = nullptr;
        std::vector<char> Buffer(16384);
        if (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found &&
            Found->pw_dir && Found->pw_dir[0] == '/')
            Home = Found->pw_dir;
    }
    return Home.empty() ? std::string() : Home + "/.config/Tavrel";
}

// The per-user copy of a file beside the program; empty when there is no place for it.
std::string PerUserCopy(const std::string &AFileName) {
    const std::string Folder = PerUserFolder();
    return Folder.empty() ? Folder : Folder + AFileName.substr(AFileName.rfind('/'));
}

// As Windows does for programs under Program Files: while the program's folder cannot be
// written, its files live in per-user copies, and until a copy exists the file beside the
// program (an administrator's default) is read.
std::string ProgramFileToRead(const std::string &AFileName) {
    if (FolderWritable(FolderOf(AFileName)))
        return AFileName;
    const std::string PerUser = PerUserCopy(AFileName);
    if (!PerUser.empty() && ::faccessat(AT_FDCWD, PerUser.c_str(), F_OK, AT_EACCESS) == 0)
        return PerUser;
    return AFileName;
}

std::string BesideProgram(const std::string &AProgramSettingsFile, const std::string &AName) {
    return FolderOf(AProgramSettingsFile) + "/" + AName;
}

} // namespace

std::string ProgramSettingsFileName(const std::string &AExePath) {
    return AExePath.substr(0, AExePath.rfind('/') + 1) + "Tavrel.ini";
}

std::string ReadProgramSetting(const std::string &AFileName, const std::string &ASection,
                               const std::string &AKey) {
    return ReadIniString(ProgramFileToRead(AFileName), ASection, AKey);
}

void WriteProgramSettings(const std::string &AFileName, const std::string &ASection,
                          const TIniValues &AValues) {
    if (FolderWritable(FolderOf(AFileName))) {
        WriteIniStrings(AFileName, ASection, AValues);
        return;
    }
    const std::string PerUser = PerUserCopy(AFileName);
    if (PerUser.empty())
        throw EWriteError(AFileName);
    // Private folders, as the XDG rules ask; one that cannot be made shows as the write's error.
    for (std::size_t Slash = PerUser.find('/', 1); Slash != std::string::npos;
         Slash = PerUser.find('/', Slash + 1))
        ::mkdir(PerUser.substr(0, Slash).c_str(), 0700);
    WriteIniStrings(PerUser, ASection, AValues, AFileName);
}

std::int32_t ReadPrinterDpi(const std::string &AFileName) {
    return TryParseIntegerText(ReadProgramSetting(AFileName, Section, PrinterDpiKey))
        .value_or(DefaultPrinterDpi);
}

// Every write puts the whole file on disk before it returns, so no separate flush is due.
void WritePrinterDpi(const std::string &AFileName, std::int32_t AValue) {
    WriteProgramSettings(AFileName, Section, {{PrinterDpiKey, std::to_string(AValue)}});
}

// Only the file's own name changes: a name of three characters or fewer becomes "ini" in the
// same folder.
std::string CalibrationFileName(const std::string &ABitmapPath) {
    const std::size_t NameStart = ABitmapPath.rfind('/') + 1;
    if (ABitmapPath.size() - NameStart <= 3)
        return ABitmapPath.substr(0, NameStart) + "ini";
    return ABitmapPath.substr(0, ABitmapPath.size() - 3) + "ini";
}

namespace {

std::string CalibrationFileToRead(const std::string &AProgramSettingsFile,
                                  const std::string &ABitmapPath) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    return ABitmapPath.empty() ? ProgramFileToRead(BesideProgram(AProgramSettingsFile, Name))
                               : Name;
}

} // namespace

TStoredCalibration ReadCalibration(const std::string &AProgramSettingsFile,
                                   const std::string &ABitmapPath) {
    const std::string FileName = CalibrationFileToRead(AProgramSettingsFile, ABitmapPath);
    const auto Read = [&](const char *AKey) {
        return TryParseIntegerText(ReadIniString(FileName, Section, AKey))
            .value_or(DefaultCalibrationValue);
    };
    TStoredCalibration Stored{};
    Stored.X1 = Read("x1");
    Stored.X2 = Read("x2");
    Stored.ButtonMils = Read("buttonmils");
    const auto ReadMark = [&](const char *AKey, std::int32_t AWhole) {
        const std::optional<std::int64_t> Exact =
            ParseMilliText(ReadIniString(FileName, Section, AKey));
        return Exact && WholeColumn(*Exact) == AWhole ? *Exact : AWhole * MilliPerPixel;
    };
    Stored.X1Milli = ReadMark("x1exact", Stored.X1);
    Stored.X2Milli = ReadMark("x2exact", Stored.X2);
    const std::optional<TLength> Reference =
        ParseReferenceLength(ReadIniString(FileName, Section, "reference")).Length;
    Stored.Reference = Reference && WholeMils(*Reference) == Stored.ButtonMils
                           ? *Reference
                           : MilsLength(Stored.ButtonMils);
    return Stored;
}

void WriteCalibration(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                      const TCalibration &ACalibration) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    const std::string FileName = CalibrationFileToRead(AProgramSettingsFile, ABitmapPath);
    TIniValues Values = {{"x1", std::to_string(ACalibration.FX1)},
                         {"x2", std::to_string(ACalibration.FX2)},
                         {"buttonmils", std::to_string(ACalibration.FButtonMils)}};
    // A calibration the whole keys hold writes the file as it always was; exact keys left from
    // an earlier one are emptied, so that they never outlive it.
    const bool Exact = ACalibration.ExactX1() % MilliPerPixel != 0 ||
                       ACalibration.ExactX2() % MilliPerPixel != 0 ||
                       ACalibration.Reference() != MilsLength(ACalibration.FButtonMils);
    const std::pair<std::string, std::string> ExactValues[] = {
        {"x1exact", MilliText(ACalibration.ExactX1())},
        {"x2exact", MilliText(ACalibration.ExactX2())},
        {"reference", LengthText(ACalibration.Reference())}};
    for (const auto &[Key, Value] : ExactValues)
        if (Exact)
            Values.emplace_back(Key, Value);
        else if (!ReadIniString(FileName, Section, Key).empty())
            Values.emplace_back(Key, std::string());
    if (ABitmapPath.empty())
        WriteProgramSettings(BesideProgram(AProgramSettingsFile, Name), Section, Values);
    else if (Name == ABitmapPath)
        throw EWriteError(Name);
    else
        WriteIniStrings(Name, Section, Values);
}

void DeleteCalibration(const std::string &ABitmapPath) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    if (!ABitmapPath.empty() && Name != ABitmapPath)
        ::unlink(Name.c_str());
}

TPrintOptions ReadPrintOptions(const std::string &AProgramSettingsFile, const std::string &AQueue) {
    const std::string Section = PrintOptionsSection(AQueue);
    TPrintOptionTexts Texts;
    for (std::size_t I = 0; I < Texts.size(); ++I)
        Texts[I] = ReadProgramSetting(AProgramSettingsFile, Section, PrintOptionKeys[I]);
    return PrintOptionsFromTexts(Texts);
}

void WritePrintOptions(const std::string &AProgramSettingsFile, const std::string &AQueue,
                       const TPrintOptions &AOptions) {
    const TPrintOptionTexts Texts = PrintOptionsToTexts(AOptions);
    TIniValues Values;
    for (std::size_t I = 0; I < Texts.size(); ++I)
        Values.emplace_back(PrintOptionKeys[I], Texts[I]);
    WriteProgramSettings(AProgramSettingsFile, PrintOptionsSection(AQueue), Values);
}
