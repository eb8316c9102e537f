/*
 * Works out how many bytes the process may still take, as the smallest of several limits, each
 * carried as a MemoryRoom together with the words that name it. keepSmaller folds each candidate
 * into a running minimum. systemRoom starts from the machine's physical memory. On POSIX it lowers
 * that by what RLIMIT_AS leaves beside the mapped address space and by the cgroup v2 limits read
 * from /proc/self/cgroup; on Windows it lowers it by the virtual address space still free.
 * requireMemory and outOfMemoryMessage turn that room into messages through byteSize.
 */
#include "tools/common/memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vantorel::tools {

namespace fs = std::filesystem;

namespace {

void keepSmaller(MemoryRoom& room, const MemoryRoom& other) {
    // A candidate with an empty limitedBy is cgroupRoom's result when nothing limits, and it is
    // skipped. On a tie the earlier limit stays.
    if (!other.limitedBy.empty() && other.bytes < room.bytes) {
        room = other;
    }
}

// The first number in the file, or false when there is none ("max").
bool readNumber(const fs::path& path, std::uint64_t& value) {
    std::ifstream file(path);
    // Extraction into an unsigned integer fails on "max", on an empty file and on a file that does
    // not open, so false means unlimited or unknown.
    return static_cast<bool>(file >> value);
}

#ifdef _WIN32

MemoryRoom systemRoom() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        // Without a status the room is unbounded, so every requireMemory check passes.
        return {UINT64_MAX, "no limit known"};
    }
    MemoryRoom room{status.ullTotalPhys, "this machine has"};
    // ullAvailVirtual is the address space still free; it binds only where it is below physical
    // memory.
    keepSmaller(room, {status.ullAvailVirtual, "of address space this process has left"});
    return room;
}

#else

std::uint64_t pageSize() {
    return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The address space the process maps now; 0 where that is not known.
std::uint64_t mappedBytes() {
    std::uint64_t pages = 0;
    // The first field of statm is the program size in pages, for example 25000 pages × 4096 bytes
    // = 102,400,000 bytes.
    return readNumber("/proc/self/statm", pages) ? pages * pageSize() : 0;
}

MemoryRoom systemRoom() {
    MemoryRoom room{static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * pageSize(),
                    "this machine has"};
    rlimit limit{};
    // RLIM_INFINITY means there is no address-space limit, so nothing is folded in.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t cap = limit.rlim_cur;
        // The clamp keeps cap - mapped from wrapping below zero. With a cap of 4 GiB and 1 GiB
        // mapped, 3 GiB is left; when mappedBytes is unknown (0), the whole cap counts.
        const std::uint64_t mapped = std::min(mappedBytes(), cap);
        keepSmaller(room, {cap - mapped, "the address-space limit (ulimit -v) leaves"});
    }
    // A file that is absent or unreadable leaves the text empty, so cgroupRoom finds no group and
    // its empty result is skipped.
    std::ifstream list("/proc/self/cgroup");
    std::stringstream text;
    text << list.rdbuf();
    keepSmaller(room, cgroupRoom(text.str(), "/sys/fs/cgroup"));
    return room;
}

#endif

} // namespace

// Only the cgroup v2 line "0::/..." counts. The walk goes from the group's folder up to root, and
// each readable memory.max lowers the room by max - current. For example, 8 GiB max with 6 GiB
// used leaves 2 GiB, but a parent at 4 GiB max with 3.5 GiB used leaves 0.5 GiB, which wins.
MemoryRoom cgroupRoom(const std::string& cgroupList, const fs::path& root) {
    std::istringstream lines(cgroupList);
    // The sentinel has an empty limitedBy, so any named limit below UINT64_MAX replaces it.
    MemoryRoom room{UINT64_MAX, ""};
    for (std::string line; std::getline(lines, line);) {
        // substr(4) drops "0::/", so "0::/user.slice/app" becomes root/user.slice/app.
        if (!line.starts_with("0::/")) {
            continue;
        }
        // The group's own limit and every parent's bind it.
        for (fs::path group = root / line.substr(4); group.string().size() >= root.string().size();
             group = group.parent_path()) {
            std::uint64_t max = 0, current = 0;
            // A level whose memory.max reads "max" adds nothing; a missing memory.current leaves
            // usage at 0.
            if (readNumber(group / "memory.max", max)) {
                readNumber(group / "memory.current", current);
                // min gives 0 rather than a wrapped value when usage exceeds the limit.
                keepSmaller(room, {max - std::min(max, current),
                                   "the cgroup's memory.max leaves (" + group.string() + ")"});
            }
            // The walk stops once root itself has been checked, or at a path with nothing left to
            // climb.
            if (group == root || !group.has_relative_path()) {
                break;
            }
        }
    }
    // The default MemoryRoom (0 bytes, no limitedBy) is what keepSmaller skips.
    return room.limitedBy.empty() ? MemoryRoom{} : room;
}

MemoryRoom memoryRoom() {
    // The limits are read afresh on every call; nothing is cached.
    return systemRoom();
}

void requireMemory(std::uint64_t needed, const std::string& what, const MemoryRoom& room) {
    // A need equal to the room is accepted.
    if (needed > room.bytes) {
        throw MemoryError(what + " need " + byteSize(needed) + ", more than the " +
                          byteSize(room.bytes) + " " + room.limitedBy);
    }
}

// Sizes below 1024 are exact. Larger sizes are divided by 1024 until the value is below 1024 or
// the unit is TiB, then printed with one decimal. For example, 1,610,612,736 becomes 1572864 KiB,
// then 1536 MiB, then "1.5 GiB".
std::string byteSize(std::uint64_t bytes) {
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " bytes";
    }
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // unit + 1 < 4 stops at TiB, so larger sizes show as thousands of TiB.
    for (; value >= 1024.0 && unit + 1 < std::size(units); ++unit) {
        value /= 1024.0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string outOfMemoryMessage() {
    const MemoryRoom room = memoryRoom();
    // This names the room as it stands now, which may be smaller than at the time of the check.
    return "not enough memory to finish (" + byteSize(room.bytes) + " " + room.limitedBy + ")";
}

} // namespace vantorel::tools
