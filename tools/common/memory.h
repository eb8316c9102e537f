// The memory a tool may take, worked out before the work, so that a picture or a map too large
// for this machine, or for the limits a render farm sets on the process, is refused at once
// rather than killed by the kernel hours in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vantorel::tools {

// Work that would need more memory than the process may take.
class MemoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MemoryRoom {
    std::uint64_t bytes = 0;
    std::string limitedBy; // "this machine has", "the address-space limit (ulimit -v) leaves"
};

// The least of: the machine's memory; what the address-space limit (RLIMIT_AS, ulimit -v)
// leaves beside what the process already maps; what the cgroup v2 memory.max of the process's
// group and its parents leave beside what the group uses.
MemoryRoom memoryRoom();

// What cgroup v2 leaves to the process whose /proc/self/cgroup is cgroupList, with the group
// files under root (/sys/fs/cgroup); no bytes and no limitedBy where nothing limits it.
MemoryRoom cgroupRoom(const std::string& cgroupList, const std::filesystem::path& root);

// Throws MemoryError naming what, both sizes and the limit when needed is more than room:
// "the 24576 x 24576 maps need 36.0 GiB, more than the 23.4 GiB this machine has".
void requireMemory(std::uint64_t needed, const std::string& what, const MemoryRoom& room);

// "1.5 GiB", "200.0 MiB", "512 bytes".
std::string byteSize(std::uint64_t bytes);

// The message for a std::bad_alloc that still happens.
std::string outOfMemoryMessage();

} // namespace vantorel::tools
