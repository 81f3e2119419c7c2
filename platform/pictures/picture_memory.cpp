// SPDX-License-Identifier: MIT
#include "platform/pictures/picture_memory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t Unlimited = std::numeric_limits<std::uint64_t>::max();

// "MemAvailable:  24251108 kB" from /proc/meminfo.
std::uint64_t MemAvailable() {
    std::ifstream Info("/proc/meminfo");
    std::string Key;
    std::uint64_t Kilobytes = 0;
    std::string Unit;
    while (Info >> Key >> Kilobytes >> Unit)
        if (Key == "MemAvailable:")
            return Kilobytes * 1024;
    return Unlimited;
}

std::uint64_t ReadNumber(const std::filesystem::path &APath) {
    std::ifstream File(APath);
    std::string Text;
    if (!(File >> Text) || Text == "max")
        return Unlimited;
    try {
        return std::stoull(Text);
    } catch (const std::exception &) {
        return Unlimited;
    }
}

// The value of AKey ("inactive_file 12345") in a memory.stat file; 0 when missing.
std::uint64_t StatValue(const std::filesystem::path &APath, const std::string &AKey) {
    std::ifstream File(APath);
    std::string Key;
    std::uint64_t Value = 0;
    while (File >> Key >> Value)
        if (Key == AKey)
            return Value;
    return 0;
}

// What ALimit leaves beside AUsed bytes in use, of which AReclaimable the kernel can drop
// (file pages not used lately).
std::uint64_t Left(std::uint64_t ALimit, std::uint64_t AUsed, std::uint64_t AReclaimable) {
    if (ALimit == Unlimited)
        return Unlimited;
    const std::uint64_t Used = AUsed == Unlimited ? 0 : AUsed - std::min(AUsed, AReclaimable);
    return Used > ALimit ? 0 : ALimit - Used;
}

bool HasItem(const std::string &AList, const std::string &AItem) {
    std::istringstream Items(AList);
    std::string Item;
    while (std::getline(Items, Item, ','))
        if (Item == AItem)
            return true;
    return false;
}

// Where AGroup (a path inside the hierarchy) lies: the mount point of the file-system type AType
// that carries AOption among its options (any when empty), and the group's path under it; found
// in the text of /proc/self/mountinfo: "ID PARENT MAJ:MIN ROOT MOUNTPOINT ... - TYPE SOURCE
// OPTIONS".
struct TGroupPlace {
    std::filesystem::path MountPoint; // empty: not mounted
    std::filesystem::path Relative;
};

TGroupPlace GroupPlace(const std::string &AMountInfo, const std::string &AType,
                       const std::string &AOption, const std::string &AGroup) {
    std::istringstream Mounts(AMountInfo);
    std::string Line;
    while (std::getline(Mounts, Line)) {
        const auto Separator = Line.find(" - ");
        if (Separator == std::string::npos)
            continue;
        std::istringstream Fields(Line), After(Line.substr(Separator + 3));
        std::string Id, Parent, Device, Root, Point, Type, Source, Options;
        Fields >> Id >> Parent >> Device >> Root >> Point;
        After >> Type >> Source >> Options;
        if (Type != AType || (!AOption.empty() && !HasItem(Options, AOption)) ||
            AGroup.rfind(Root, 0) != 0)
            continue;
        return {Point, std::filesystem::path(AGroup.substr(Root.size())).relative_path()};
    }
    return {};
}

std::string FileText(const char *APath) {
    std::ifstream File(APath);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// What RLIMIT_AS leaves beside the address space in use.
std::uint64_t AddressSpaceLeft() {
    rlimit Limit{};
    if (::getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return Unlimited;
    std::ifstream Statm("/proc/self/statm");
    std::uint64_t Pages = 0;
    Statm >> Pages;
    const std::uint64_t Used = Pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return Limit.rlim_cur > Used ? Limit.rlim_cur - Used : 0;
}

} // namespace

std::uint64_t ControlGroupMemoryLeft(const std::string &ACgroups, const std::string &AMountInfo) {
    std::istringstream Groups(ACgroups);
    std::string Line;
    std::uint64_t Least = Unlimited;
    while (std::getline(Groups, Line)) {
        // "HIERARCHY:CONTROLLERS:PATH"; cgroup v2 is "0::PATH".
        const auto First = Line.find(':'), Second = Line.find(':', First + 1);
        if (First == std::string::npos || Second == std::string::npos)
            continue;
        const std::string Controllers = Line.substr(First + 1, Second - First - 1);
        const std::string Group = Line.substr(Second + 1);
        if (Line.compare(0, Second + 1, "0::") == 0) {
            // memory.max holds for the group and everything under it, at every level.
            const TGroupPlace Place = GroupPlace(AMountInfo, "cgroup2", "", Group);
            if (Place.MountPoint.empty())
                continue;
            for (std::filesystem::path Relative = Place.Relative;;
                 Relative = Relative.parent_path()) {
                const std::filesystem::path Folder = Place.MountPoint / Relative;
                Least = std::min(Least, Left(ReadNumber(Folder / "memory.max"),
                                             ReadNumber(Folder / "memory.current"),
                                             StatValue(Folder / "memory.stat", "inactive_file")));
                if (Relative.empty())
                    break;
            }
        } else if (HasItem(Controllers, "memory")) {
            // cgroup v1: the group's own limit, or a tighter one above it, against its usage.
            const TGroupPlace Place = GroupPlace(AMountInfo, "cgroup", "memory", Group);
            if (Place.MountPoint.empty())
                continue;
            const std::filesystem::path Folder = Place.MountPoint / Place.Relative;
            const std::uint64_t Above =
                StatValue(Folder / "memory.stat", "hierarchical_memory_limit");
            Least = std::min(Least, Left(std::min(ReadNumber(Folder / "memory.limit_in_bytes"),
                                                  Above == 0 ? Unlimited : Above),
                                         ReadNumber(Folder / "memory.usage_in_bytes"),
                                         StatValue(Folder / "memory.stat", "total_inactive_file")));
        }
    }
    return Least;
}

std::uint64_t AvailablePictureMemory() {
    return std::min(
        {MemAvailable(),
         ControlGroupMemoryLeft(FileText("/proc/self/cgroup"), FileText("/proc/self/mountinfo")),
         AddressSpaceLeft()});
}
