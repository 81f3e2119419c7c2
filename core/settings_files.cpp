// SPDX-License-Identifier: MIT
#include "core/settings_files.h"

#include "core/file_writer.h"
#include "core/ini_file.h"
#include "core/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *Section = "settings";
constexpr const char *PrinterDpiKey = "PrinterDPI";
constexpr std::int32_t DefaultPrinterDpi = 600;
constexpr std::int32_t DefaultCalibrationValue = 0;

bool LiesInUsr(const std::string &AResolvedPath) {
    return AResolvedPath == "/usr" || AResolvedPath.starts_with("/usr/");
}

// Where a write would land: the links of the file itself followed as the writer follows them
// (to a file that need not exist yet), then those of its folders, from the current folder.
bool InPackageFolder(const std::string &AFileName) {
    const std::optional<std::string> Target = FollowLinks(AFileName);
    if (!Target)
        return false;
    std::error_code Error;
    const std::filesystem::path Absolute = std::filesystem::absolute(*Target, Error);
    const std::string Resolved = std::filesystem::weakly_canonical(Absolute, Error).string();
    return !Error && LiesInUsr(Resolved);
}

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

std::string NameOf(const std::string &AFileName) {
    return AFileName.substr(AFileName.rfind('/') + 1);
}

// The per-user copy of a file of the program's own; empty when there is no place for it.
std::string PerUserCopy(const std::string &AFileName) {
    const std::string Folder = PerUserFolder();
    return Folder.empty() ? Folder : Folder + "/" + NameOf(AFileName);
}

// The administrator's folders of defaults, most important first: $XDG_CONFIG_DIRS, or /etc/xdg
// when it is unset or names no absolute folder.
std::vector<std::string> AdministratorFolders() {
    std::vector<std::string> Folders;
    if (const char *Variable = std::getenv("XDG_CONFIG_DIRS")) {
        const std::string List = Variable;
        for (std::size_t Start = 0; Start <= List.size();) {
            const std::size_t End = std::min(List.find(':', Start), List.size());
            if (List[Start] == '/' && End > Start)
                Folders.push_back(List.substr(Start, End - Start) + "/Tavrel");
            Start = End + 1;
        }
    }
    if (Folders.empty())
        Folders.push_back("/etc/xdg/Tavrel");
    return Folders;
}

// Where a file of the program's own lives: beside a program unpacked where its user can write,
// else in the per-user copy (empty when there is no place for one).
std::string ProgramFile(const std::string &ABesideProgram) {
    return IsInstalledProgramFolder(FolderOf(ABesideProgram)) ? PerUserCopy(ABesideProgram)
                                                              : ABesideProgram;
}

std::string BesideProgram(const std::string &AProgramSettingsFile, const std::string &AName) {
    return FolderOf(AProgramSettingsFile) + "/" + AName;
}

} // namespace

std::string ProgramSettingsFileName(const std::string &AExePath) {
    return AExePath.substr(0, AExePath.rfind('/') + 1) + "Tavrel.ini";
}

bool IsInstalledProgramFolder(const std::string &AFolder) {
    std::error_code Error;
    const std::string Resolved = std::filesystem::canonical(AFolder, Error).string();
    if (Error)
        return true;
    return LiesInUsr(Resolved) || !FolderWritable(Resolved);
}

std::string ReadProgramSetting(const std::string &AFileName, const std::string &ASection,
                               const std::string &AKey) {
    const std::string File = ProgramFile(AFileName);
    if (File == AFileName)
        return ReadIniString(File, ASection, AKey);
    // Key by key: what the user saved, else the administrator's default.
    if (!File.empty())
        if (std::string Value = ReadIniString(File, ASection, AKey); !Value.empty())
            return Value;
    for (const std::string &Folder : AdministratorFolders())
        if (std::string Value = ReadIniString(Folder + "/" + NameOf(AFileName), ASection, AKey);
            !Value.empty())
            return Value;
    return {};
}

void WriteProgramSettings(const std::string &AFileName, const std::string &ASection,
                          const TIniValues &AValues) {
    const std::string PerUser = ProgramFile(AFileName);
    if (PerUser == AFileName) {
        WriteIniStrings(AFileName, ASection, AValues);
        return;
    }
    if (PerUser.empty())
        throw EWriteError(AFileName);
    // Private folders, as the XDG rules ask; one that cannot be made shows as the write's error.
    for (std::size_t Slash = PerUser.find('/', 1); Slash != std::string::npos;
         Slash = PerUser.find('/', Slash + 1))
        ::mkdir(PerUser.substr(0, Slash).c_str(), 0700);
    WriteIniStrings(PerUser, ASection, AValues);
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
    return ABitmapPath.empty() ? ProgramFile(BesideProgram(AProgramSettingsFile, Name)) : Name;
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
    else if (InPackageFolder(Name))
        throw EWriteError(Name, PackageFolderReason);
    else
        WriteIniStrings(Name, Section, Values);
}

void DeleteCalibration(const std::string &ABitmapPath) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    if (!ABitmapPath.empty() && Name != ABitmapPath && !InPackageFolder(Name))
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
