// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A settings file could not be updated; the file is left as it was.
class EWriteError : public std::runtime_error {
public:
    explicit EWriteError(const std::string &AFileName)
        : std::runtime_error("Unable to write to " + AFileName) {}
};

// INI files with the private-profile rules: one "[section]" header per section, "key=value"
// lines, ";" comment lines, CRLF line ends, an optional UTF-8 byte-order mark at the start.
// Section and key names are compared without regard to ASCII letter case. Every call opens the
// file anew; nothing is cached. Only regular files (after following symbolic links) of at most
// MaxIniFileSize bytes are settings files: anything else reads as missing and is never written.

constexpr std::size_t MaxIniFileSize = 1 << 20;

// The value of the key with blanks around it and one pair of matching quotes removed, cut at
// 2047 bytes; the empty text when the file, the section or the key is missing. Never fails,
// never blocks and never creates a file.
std::string ReadIniString(const std::string &AFileName, const std::string &ASection,
                          const std::string &AKey);

// Key and value pairs, written in this order.
using TIniValues = std::vector<std::pair<std::string, std::string>>;

// Sets each key as WriteIniString would, all in one update of the file. A missing file starts
// as a copy of AStartFileName when one is given (a per-user copy of a shared file); otherwise,
// or when that cannot be read, empty. Throws EWriteError naming AFileName; the file is then as
// it was.
void WriteIniStrings(const std::string &AFileName, const std::string &ASection,
                     const TIniValues &AValues, const std::string &AStartFileName = {});

// Replaces the key's value on its line, or adds the key at the end of its section, or the
// section at the end of the file, or creates the file; every other line keeps its bytes and
// its place.
//
// Where the file's owner, group and only link can be kept (a writable folder, no second hard
// link), the new content goes into a new file beside it that replaces the old one only once it
// is completely on disk: the file is always wholly old or wholly new. Otherwise the file is
// rewritten in place (one write, truncate, sync), keeping its owner, group, mode, links and
// inode. A file without any write permission bit is never written, not even by root. A
// symbolic link is followed, also to a target that does not exist yet.
void WriteIniString(const std::string &AFileName, const std::string &ASection,
                    const std::string &AKey, const std::string &AValue);

// Tests only: called before each step of a write that changes the disk ("create", "write",
// "sync", "rename", "truncate"); returning true makes that step fail as the system would.
void SetIniWriteFaultSeam(std::function<bool(std::string_view AStep)> ASeam);

// The folder a file lies in, as a file name gives it: "." for a bare name, "/" for one at the
// root.
std::string FolderOf(const std::string &AFileName);
