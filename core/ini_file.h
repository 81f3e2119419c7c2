// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"
#include "core/file_writer.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// "Unable to write to <file>: <reason>": the one text of a settings file that could not be
// saved, the reason being the system's or the rule that refused the write.
std::string WriteFailureText(const std::string &AFileName, const std::string &AReason);

// A settings file could not be updated (WriteFailureText). The file is as it was, unless the
// reason says that its state is unknown.
class EWriteError : public EFailure {
public:
    EWriteError(const std::string &AFileName, const std::string &AReason)
        : EFailure(WriteFailureText(AFileName, AReason)) {}
};

inline constexpr const char *TooLargeReason = "it would grow past 1 MiB";
inline constexpr const char *LockedReason = "another program is saving it";

// INI files with the private-profile rules: one "[section]" header per section, "key=value"
// lines, ";" comment lines, CRLF line ends, an optional UTF-8 byte-order mark at the start.
// Section and key names are compared without regard to ASCII letter case. Every call opens the
// file anew; nothing is cached. Only regular files (after following symbolic links) of at most
// MaxIniFileSize bytes are settings files: anything else reads as missing and is never written,
// and no write makes a file larger than that (TooLargeReason).

constexpr std::size_t MaxIniFileSize = 1 << 20;

// The value of the key with blanks around it and one pair of matching quotes removed, cut at
// 2047 bytes; the empty text when the file, the section or the key is missing. Never fails,
// never blocks and never creates a file.
std::string ReadIniString(const std::string &AFileName, const std::string &ASection,
                          const std::string &AKey);

// Key and value pairs, written in this order.
using TIniValues = std::vector<std::pair<std::string, std::string>>;

inline constexpr int MaxLockWaitMs = 2000;

// Sets each key as WriteIniString would, all in one update of the file; a missing file starts
// empty. Throws EWriteError naming AFileName.
//
// Reading, changing and writing the file happen under an exclusive lock of its folder, which
// every save takes, so that two programs saving at once both keep their changes. A save waits
// for the lock at most MaxLockWaitMs (LockedReason after that); a folder that cannot be locked
// (it cannot be read, or its file system has no locks) is written without one.
void WriteIniStrings(const std::string &AFileName, const std::string &ASection,
                     const TIniValues &AValues);

// Replaces the key's value on its line, or adds the key at the end of its section, or the
// section at the end of the file, or creates the file; every other line keeps its bytes and
// its place. The file is written by WriteWholeFile's rules (core/file_writer.h).
void WriteIniString(const std::string &AFileName, const std::string &ASection,
                    const std::string &AKey, const std::string &AValue);
