// SPDX-License-Identifier: MIT
#include "core/settings_files.h"

#include "core/file_writer.h"
#include "core/ini_file.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>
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
        throw EWriteError(AFileName, "there is no home folder for settings");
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

const char *const CopperKey = "copper";

std::string CalibrationFileToRead(const std::string &AProgramSettingsFile,
                                  const std::string &ABitmapPath) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    return ABitmapPath.empty() ? ProgramFile(BesideProgram(AProgramSettingsFile, Name)) : Name;
}

// Thousandths of a pixel as a position in pixels.
double Pixels(std::int64_t AMilli) {
    return double(AMilli) / MilliPerPixel;
}

// A row's keys, AName followed by x1, y1, x2, y2, pitches, fitted, residual, uncertainty. A row
// of no pitches is two marks alone (ATwoMarks): no fit.
std::optional<TRowFit> ReadRowFit(const std::string &AFileName, const std::string &AName,
                                  bool ATwoMarks) {
    const auto Milli = [&](const char *AKey) {
        return ParseMilliText(ReadIniString(AFileName, Section, AName + AKey));
    };
    const auto Count = [&](const char *AKey) {
        return TryParseIntegerText(ReadIniString(AFileName, Section, AName + AKey));
    };
    const auto X1 = Milli("x1"), Y1 = Milli("y1"), X2 = Milli("x2"), Y2 = Milli("y2");
    const auto Residual = Milli("residual"), Uncertainty = Milli("uncertainty");
    const auto Pitches = Count("pitches"), Fitted = Count("fitted");
    if (!X1 || !Y1 || !X2 || !Y2 || !Residual || !Uncertainty || !Pitches || !Fitted ||
        *Residual < 0 || *Uncertainty <= 0)
        return std::nullopt;
    const bool Marks = ATwoMarks && *Pitches == 0 && *Fitted == 0;
    if (!Marks && (*Pitches < MinRowPads - 1 || *Fitted < MinRowPads || *Fitted > *Pitches + 1))
        return std::nullopt;
    TRowFit Fit;
    Fit.First = {Pixels(*X1), Pixels(*Y1)};
    Fit.Last = {Pixels(*X2), Pixels(*Y2)};
    Fit.Pitches = *Pitches;
    Fit.Fitted = *Fitted;
    Fit.LeftOut = Marks ? 0 : *Pitches + 1 - *Fitted;
    Fit.LargestResidual = Pixels(*Residual);
    Fit.Length = std::hypot(Fit.Last.Column - Fit.First.Column, Fit.Last.Row - Fit.First.Row);
    Fit.LengthUncertainty = Pixels(*Uncertainty);
    if (Fit.Length == 0)
        return std::nullopt;
    return Fit;
}

std::int64_t MilliOf(double APixels) {
    return std::llround(APixels * MilliPerPixel);
}

// A row's keys as ReadRowFit reads them; all empty without a row.
TIniValues RowKeys(const std::string &AName, const std::optional<TRowFit> &AFit) {
    const auto Text = [&](auto AValue) { return AFit ? AValue() : std::string(); };
    const TRowFit Fit = AFit.value_or(TRowFit{});
    return {
        {AName + "x1", Text([&] { return MilliText(MilliOf(Fit.First.Column)); })},
        {AName + "y1", Text([&] { return MilliText(MilliOf(Fit.First.Row)); })},
        {AName + "x2", Text([&] { return MilliText(MilliOf(Fit.Last.Column)); })},
        {AName + "y2", Text([&] { return MilliText(MilliOf(Fit.Last.Row)); })},
        {AName + "pitches", Text([&] { return std::to_string(Fit.Pitches); })},
        {AName + "fitted", Text([&] { return std::to_string(Fit.Fitted); })},
        {AName + "residual", Text([&] { return MilliText(MilliOf(Fit.LargestResidual)); })},
        {AName + "uncertainty", Text([&] { return MilliText(MilliOf(Fit.LengthUncertainty)); })}};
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
    // A diagonal may be two marks alone, measured along the line between them.
    const bool Diagonal = ReadIniString(FileName, Section, "rowdiagonal") == "1";
    Stored.AcrossFit = ReadRowFit(FileName, "row", Diagonal);
    if (Stored.AcrossFit)
        Stored.AcrossFit->Diagonal = Diagonal;
    if (Stored.AcrossFit && (MilliOf(Stored.AcrossFit->First.Column) != Stored.X1Milli ||
                             MilliOf(Stored.AcrossFit->Last.Column) != Stored.X2Milli))
        Stored.AcrossFit.reset();
    const std::optional<TLength> DownReference =
        ParseReferenceLength(ReadIniString(FileName, Section, "downreference")).Length;
    // Down is marked with the reference across: the same length is the same reference, a preset
    // one included (whose text alone would read as typed).
    if (const auto Down = ReadRowFit(FileName, "down", true); Down && DownReference)
        Stored.Down = TDownCalibration{
            *Down, DownReference->Picometres == Stored.Reference.Picometres ? Stored.Reference
                                                                            : *DownReference};
    return Stored;
}

namespace {

// Every key kept beside a capture goes through here, so that none lands on the capture itself or
// in the installed package's folder.
void WriteBesideCapture(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                        const TIniValues &AValues) {
    const std::string Name = CalibrationFileName(ABitmapPath);
    if (ABitmapPath.empty())
        WriteProgramSettings(BesideProgram(AProgramSettingsFile, Name), Section, AValues);
    else if (Name == ABitmapPath)
        throw EWriteError(Name, "it is the capture itself");
    else if (InPackageFolder(Name))
        throw EWriteError(Name, PackageFolderReason);
    else
        WriteIniStrings(Name, Section, AValues);
}

} // namespace

void RestoreCalibration(TCalibration &ACalibration, const TStoredCalibration &AStored) {
    ACalibration.SetStored(AStored.X1Milli, AStored.X2Milli, AStored.ButtonMils, AStored.Reference);
    if (AStored.AcrossFit)
        ACalibration.ApplyRowFit(*AStored.AcrossFit);
    if (AStored.Down)
        ACalibration.SetDown(*AStored.Down);
}

void WriteCalibration(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                      const TCalibration &ACalibration) {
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
    // The rows' keys are written with a row, and emptied where one is no longer in force.
    TIniValues RowValues = RowKeys("row", ACalibration.FAcrossFit);
    RowValues.emplace_back(
        "rowangle",
        ACalibration.FAcrossFit ? FixedDecimalsText(ACalibration.FAcrossFit->Degrees(), 3) : "");
    RowValues.emplace_back("rowdiagonal",
                           ACalibration.FAcrossFit && ACalibration.FAcrossFit->Diagonal ? "1" : "");
    const std::optional<TDownCalibration> &Down = ACalibration.FDown;
    for (auto &Value : RowKeys("down", Down ? std::optional<TRowFit>(Down->Row) : std::nullopt))
        RowValues.push_back(Value);
    RowValues.emplace_back("downreference", Down ? LengthText(Down->Reference) : "");
    for (const auto &[Key, Value] : RowValues)
        if (!Value.empty() || !ReadIniString(FileName, Section, Key).empty())
            Values.emplace_back(Key, Value);
    WriteBesideCapture(AProgramSettingsFile, ABitmapPath, Values);
}

std::optional<TColours> ReadCopper(const std::string &AProgramSettingsFile,
                                   const std::string &ABitmapPath) {
    const std::optional<TColours> Colours = ParseCopperText(ReadIniString(
        CalibrationFileToRead(AProgramSettingsFile, ABitmapPath), Section, CopperKey));
    return Colours && !Colours->empty() ? Colours : std::nullopt;
}

void WriteCopper(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                 const TColours &AColours) {
    WriteBesideCapture(AProgramSettingsFile, ABitmapPath, {{CopperKey, CopperText(AColours)}});
}

std::string CalibrationNotSavedText(const EWriteError &AError) {
    return std::string(AError.what()) +
           ".\rThe calibration is in force until the window closes, but it is not saved: to keep "
           "it, copy the capture to a folder you can write and open it from there.";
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
