// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

// A fresh folder for one test, removed with everything in it afterwards.
class TTemporaryFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so Pattern holds the
    // real path only after it succeeds. On failure the constructor throws, and no object is left
    // to remove anything.
    TTemporaryFolder() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        FPath = Pattern;
    }
    ~TTemporaryFolder() {
        // The error_code overload keeps remove_all from throwing out of a destructor. A folder
        // that is already gone, or only partly removable, is left as it is.
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    // Copying is deleted because two owners would each remove the same folder.
    TTemporaryFolder(const TTemporaryFolder &) = delete;
    TTemporaryFolder &operator=(const TTemporaryFolder &) = delete;

    std::string File(const std::string &AName) const { return (FPath / AName).string(); }
    const std::filesystem::path &Path() const { return FPath; }

    // The names of everything in the folder, sorted, separated by blanks.
    std::string Listing() const {
        // A set puts the names in order, because directory_iterator gives them in no defined
        // order. An empty folder gives an empty string, and files b and a give "a b".
        std::set<std::string> Sorted;
        for (const auto &Entry : std::filesystem::directory_iterator(FPath))
            Sorted.insert(Entry.path().filename().string());
        std::string Names;
        for (const std::string &Name : Sorted)
            Names += (Names.empty() ? "" : " ") + Name;
        return Names;
    }

private:
    std::filesystem::path FPath;
};

// A folder in which nothing can be created, even by root: the immutable attribute.
class TImmutableFolder {
public:
    // FSet records whether setting the attribute worked. Set() reports it, because the ioctl can
    // fail for lack of privilege or on a filesystem without the flag.
    explicit TImmutableFolder(const std::string &APath) : FPath(APath) {
        FSet = SetImmutable(true);
    }
    // The attribute is cleared only after the constructor managed to set it, so a failed set
    // leaves the folder's flags alone.
    ~TImmutableFolder() {
        if (FSet)
            SetImmutable(false);
    }
    bool Set() const { return FSet; }

private:
    bool SetImmutable(bool AOn) {
        // The flag ioctls need an open descriptor, so the folder is opened read-only as a
        // directory. If it cannot be opened, the result is false.
        const int Descriptor = ::open(FPath.c_str(), O_RDONLY | O_DIRECTORY);
        if (Descriptor < 0)
            return false;
        int Flags = 0;
        // The current flags are read first so that only the immutable bit changes and all other
        // attributes go back unchanged. If reading fails, setting is skipped and the result is
        // false.
        bool Done = ::ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0;
        Flags = AOn ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
        Done = Done && ::ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0;
        ::close(Descriptor);
        return Done;
    }

    std::string FPath;
    bool FSet = false;
};

// The temporary stream writes and closes at the end of the full expression, and binary mode keeps
// the bytes as they are. A file that cannot be opened is left unwritten, and no error is raised.
inline void WriteBytes(const std::string &AFileName, const std::string &AContent) {
    std::ofstream(AFileName, std::ios::binary) << AContent;
}

// Streaming the whole buffer copies every byte. A file that cannot be opened gives an empty string
// instead of an error.
inline std::string ReadBytes(const std::string &AFileName) {
    std::ifstream File(AFileName, std::ios::binary);
    std::ostringstream Content;
    Content << File.rdbuf();
    return Content.str();
}
