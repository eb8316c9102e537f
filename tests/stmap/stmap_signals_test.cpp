// vantorel-stmap ended by a signal, above all while it writes its file: no partial file stays
// behind and the run says how it ended.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_common/signalled_run.h"
#include "tools/common/output_file.h"

namespace vantorel::stmap {
namespace {

namespace fs = std::filesystem;

TEST(StmapSignals, EachSignalWhileWritingRemovesThePartialFile) {
    const fs::path folder = fs::path(testing::TempDir()) / "stmap_signals";
    const fs::path maps = folder / "maps";
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(maps);
        const tool_test::SignalledRun run = tool_test::runSignalledWhileWriting(
            {VANTOREL_STMAP_PROGRAM, "--module", VANTOREL_MODULE_FILE, "--width", "64", "--height",
             "32", "-o", (maps / "lens.exr").string()},
            folder / "out", folder / "err", c.signal);
        EXPECT_TRUE(run.signalled) << c.name;
        EXPECT_EQ(run.status, 128 + c.signal) << c.name;
        EXPECT_TRUE(fs::is_empty(maps)) << c.name;
        EXPECT_EQ(tools::readWholeFile(folder / "err"),
                  std::string("vantorel-stmap: interrupted by ") + c.name + "\n");
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace vantorel::stmap
#endif
