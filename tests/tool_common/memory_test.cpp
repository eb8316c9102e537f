// The memory a tool may take: cgroup v2 limits read from a group's files, and the refusal's
// message with both figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/common/memory.h"

namespace vantorel::tools {
namespace {

namespace fs = std::filesystem;

TEST(Memory, TheTightestCgroupOfTheProcessesGroupAndItsParentsBinds) {
    const fs::path root = fs::path(testing::TempDir()) / "vantorel-cgroup";
    fs::remove_all(root);
    fs::create_directories(root / "farm" / "job");
    const struct {
        const char* group;
        const char* max;
        const char* current;
    } files[] = {{"", "max", "9000000"}, {"farm", "3000000", "1000000"}, {"farm/job", "max", "5"}};
    for (const auto& file : files) {
        std::ofstream(root / file.group / "memory.max") << file.max << "\n";
        std::ofstream(root / file.group / "memory.current") << file.current << "\n";
    }
    // Only the line for hierarchy 0 names the group; the 4:memory line below names farm, yet finds
    // no limit.
    const MemoryRoom room = cgroupRoom("1:name=systemd:/\n0::/farm/job\n", root);
    EXPECT_EQ(room.bytes, 2000000u);
    EXPECT_EQ(room.limitedBy, "the cgroup's memory.max leaves (" + (root / "farm").string() + ")");
    // The root group alone, whose memory.max is max, binds nothing, so limitedBy stays empty.
    EXPECT_TRUE(cgroupRoom("0::/\n", root).limitedBy.empty());
    EXPECT_TRUE(cgroupRoom("4:memory:/farm\n", root).limitedBy.empty());
    fs::remove_all(root);
}

TEST(Memory, ARefusalGivesBothFiguresAndTheLimit) {
    const MemoryRoom room{3ull << 30, "this machine has"};
    EXPECT_NO_THROW(requireMemory(3ull << 30, "maps", room));
    try {
        // 36 GiB plus 1 << 29 bytes, half a GiB, is shown with one decimal as 36.5 GiB.
        requireMemory((36ull << 30) + (1ull << 29), "maps", room);
        ADD_FAILURE() << "accepted";
    } catch (const MemoryError& error) {
        EXPECT_STREQ(error.what(), "maps need 36.5 GiB, more than the 3.0 GiB this machine has");
    }
    // Below a KiB the size stays in whole bytes.
    EXPECT_EQ(byteSize(512), "512 bytes");
    EXPECT_EQ(byteSize(200ull << 20), "200.0 MiB");
}

} // namespace
} // namespace vantorel::tools
