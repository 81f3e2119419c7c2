// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"
#include "core/calibration.h"
#include "core/ini_file.h"
#include "core/print_options.h"

#include <cstdint>
#include <optional>
#include <string>

// The program's own settings ("Tavrel.ini" beside the program) and the calibration file beside
// each bitmap. Reads never fail; writes throw EWriteError, whose what() is "Unable to write to
// <file name>: <reason>".

std::string ProgramSettingsFileName(const std::string &AExePath);

// An installed program: its folder, symbolic links resolved, lies in /usr (the package
// manager's, whoever runs the program, root too) or cannot be written by the user running it.
// A missing folder counts as installed.
bool IsInstalledProgramFolder(const std::string &AFolder);

// Program settings, AFileName being ProgramSettingsFileName of the program. A program unpacked
// into a folder its user can write keeps them beside itself. An installed program keeps them
// in the per-user file, $XDG_CONFIG_HOME/Tavrel/Tavrel.ini, and never reads or writes beside
// itself: a key the user has not saved reads from the administrator's defaults,
// Tavrel/Tavrel.ini in the first folder of $XDG_CONFIG_DIRS (/etc/xdg) that holds it.
std::string ReadProgramSetting(const std::string &AFileName, const std::string &ASection,
                               const std::string &AKey);
void WriteProgramSettings(const std::string &AFileName, const std::string &ASection,
                          const TIniValues &AValues);

std::int32_t ReadPrinterDpi(const std::string &AFileName);
void WritePrinterDpi(const std::string &AFileName, std::int32_t AValue);

std::string CalibrationFileName(const std::string &ABitmapPath);

// Why no calibration file is written in /usr, whoever runs the program: the package manager
// owns it, and a file left there outlives the package.
inline constexpr const char *PackageFolderReason = "the folder belongs to the installed package";

// AProgramSettingsFile places a calibration file name without a folder (that of the empty
// bitmap path): beside the program, or for an installed program in the per-user folder (with
// no administrator's default).
//
// The whole keys x1, x2 and buttonmils are what every reader of the file knows; x1exact, x2exact
// (thousandths of a pixel) and reference (the length as given, "2.54 mm") hold what they leave
// out. An exact key counts only where its whole key agrees (WholeColumn, WholeMils): a file whose
// whole keys another program changed keeps those.
//
// A calibration fitted from a row of pads adds rowx1, rowy1, rowx2, rowy2 (the fitted end pads'
// centres, thousandths of a pixel), rowpitches, rowfitted, rowresidual (the largest, thousandths
// of a pixel), rowuncertainty (the length's standard uncertainty, thousandths of a pixel) and, for
// reading only, rowangle (degrees, from the ends). They count only while rowx1 and rowx2 are the
// exact marks. rowdiagonal=1 says the row is not level on the board (TRowFit::Diagonal); such a
// row may be two marks alone (rowpitches and rowfitted 0). A measurement down the picture keeps the
// same keys named down... (downpitches 0 for two marks without a row) and downreference (as
// reference).
struct TStoredCalibration {
    std::int32_t X1, X2, ButtonMils;
    std::int64_t X1Milli = 0, X2Milli = 0;
    TLength Reference;
    std::optional<TRowFit> AcrossFit;
    std::optional<TDownCalibration> Down;
};
TStoredCalibration ReadCalibration(const std::string &AProgramSettingsFile,
                                   const std::string &ABitmapPath);
// The marks, reference, row fit and measurement down read back, in ACalibration; its figures
// are left for the caller to compute.
void RestoreCalibration(TCalibration &ACalibration, const TStoredCalibration &AStored);
// All keys in one update of the file. A bitmap that would be its own calibration file (its name
// ends in "ini") is never written, nor a calibration file in /usr, symbolic links resolved
// (PackageFolderReason).
void WriteCalibration(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                      const TCalibration &ACalibration);
// The capture's copper colours (key copper, "#rrggbb,#rrggbb"): nothing where the file has none
// or a value that is not such a list, so that the artwork waits for the user's choice.
std::optional<TColours> ReadCopper(const std::string &AProgramSettingsFile,
                                   const std::string &ABitmapPath);
// Written beside the calibration; an empty list removes the choice. Throws EWriteError.
void WriteCopper(const std::string &AProgramSettingsFile, const std::string &ABitmapPath,
                 const TColours &AColours);
// What the user reads when a calibration cannot be written beside its capture: why, what holds,
// and what to do.
std::string CalibrationNotSavedText(const EWriteError &AError);
// Never fails; does nothing for the empty bitmap path, a bitmap that would be its own
// calibration file, or a calibration file in /usr (another package's, perhaps).
void DeleteCalibration(const std::string &ABitmapPath);

// The options of a destination (AQueue as for PrintOptionsSection) in the program settings file
// (AProgramSettingsFile as for ReadProgramSetting). Never fails: a destination without a section
// prints as if it had no options.
TPrintOptions ReadPrintOptions(const std::string &AProgramSettingsFile, const std::string &AQueue);
// All its keys in one update of the file. Throws EWriteError.
void WritePrintOptions(const std::string &AProgramSettingsFile, const std::string &AQueue,
                       const TPrintOptions &AOptions);
