/*
 * Tests parseStmapCommandLine and stmapUsageText. Values may be given as "--option value" or
 * "--option=value", and a frame range expands into a list of frames. Help and version parse
 * without an output. Every refused argument list throws StmapCommandLineError, and its message is
 * matched by substring, so only the quoted part of each message is fixed.
 */
#include "tools/stmap/stmap_command_line.h"

#include <gtest/gtest.h>

namespace vantorel::stmap {
namespace {

TEST(StmapCommandLineTest, ValuesTakeEitherForm) {
    // The negative distortion uses the = form, and the zoom factor and height use the
    // separate-value form, so both spellings are parsed in one call.
    const StmapOptions options = parseStmapCommandLine(
        {"-o", "maps.exr", "--distortion=-0.25", "--zoom-factor", "3.5", "--width=4096", "--height",
         "2160", "--overscan=12.5", "--horizontal-shift=0.1", "--quiet"});
    EXPECT_EQ(options.output->string(), "maps.exr");
    EXPECT_EQ(options.distortion, -0.25);
    EXPECT_EQ(options.zoomFactor, 3.5);
    EXPECT_EQ(options.width, 4096);
    EXPECT_EQ(options.height, 2160);
    EXPECT_EQ(options.overscanPercent, 12.5);
    EXPECT_EQ(options.horizontalShift, 0.1);
    EXPECT_TRUE(options.quiet);
}

TEST(StmapCommandLineTest, ReadsTheFramesOfAScene) {
    const StmapOptions options = parseStmapCommandLine(
        {"-o", "lens.####.exr", "--scene", "s.json", "--frame-range=1-5x2", "--skip-existing"});
    // "1-5x2" runs from 1 to 5 in steps of 2, giving frames 1, 3 and 5.
    EXPECT_EQ(options.frameList, (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(options.skipExisting);
    // A frame range leaves the single frame unset.
    EXPECT_FALSE(options.frame);
}

TEST(StmapCommandLineTest, HelpAndVersionNeedNoOutput) {
    // Without --help or --version, a missing -o is refused with "no output".
    EXPECT_TRUE(parseStmapCommandLine({"--help"}).help);
    EXPECT_TRUE(parseStmapCommandLine({"--version"}).version);
    const std::string usage = stmapUsageText();
    for (const char* part :
         {"-100 to 100", "0 to 50", "Exit status", "-1000000", "--option=VALUE"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
}

// The cases cover a missing output, values that are not numbers, out-of-range or fractional
// values, flags given a value, unknown options, repeated options, non-.exr outputs, and lens, film
// or frame options that clash with --scene or --load-camera.
TEST(StmapCommandLineTest, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--distortion", "0.5"}, "no output"},
        {{"-o", "m.exr", "--distortion", "half"}, "--distortion: not a number: \"half\""},
        {{"-o", "m.exr", "--distortion", "101"}, "--distortion: must be between -100 and 100"},
        {{"-o", "m.exr", "--distortion=nan"}, "not a number"},
        {{"-o", "m.exr", "--zoom-factor", "0"}, "--zoom-factor: must be between"},
        {{"-o", "m.exr", "--film-width", "-0.036"}, "--film-width: must be between"},
        {{"-o", "m.exr", "--width", "0"}, "--width: must be between 1 and 16384"},
        {{"-o", "m.exr", "--height", "2.5"}, "--height: not a whole number"},
        {{"-o", "m.exr", "--overscan", "51"}, "--overscan: must be between 0 and 50"},
        {{"-o", "m.exr", "--threads"}, "--threads: 1 required"},
        {{"-o", "m.exr", "--quiet=yes"}, "disallowed flag override"},
        {{"-o", "m.exr", "--lens", "x"}, "unknown option --lens"},
        {{"-o", "m.exr", "stray"}, "unknown argument stray"},
        {{"-o", "m.exr", "--width=8", "--width", "9"}, "--width: At Most 1 required"},
        {{"-o", "m.png"}, "m.png: ST-maps are OpenEXR files; name it .exr"},
        {{"-o", "m.exr", "--scene", "s.json", "--frame", "1", "--frame-range", "1-3"}, "give one"},
        {{"-o", "m.exr", "--scene", "s.json", "--load-camera", "c.txt"}, "give one"},
        {{"-o", "m.exr", "--scene", "s.json", "--distortion", "1"}, "takes the lens from the file"},
        {{"-o", "m.exr", "--load-camera", "c.txt", "--zoom-factor", "1"},
         "--load-camera takes the lens"},
        {{"-o", "m.exr", "--scene", "s.json", "--film-width", "0.02"}, "film size from the scene"},
        {{"-o", "m.exr", "--frame", "3"}, "--frame and --frame-range pick frames of a --scene"},
        {{"-o", "m.exr", "--frame-range", "3"}, "pick frames of a --scene"},
    };
    for (const auto& c : cases) {
        try {
            // Returning normally means a bad argument list was accepted, which is recorded as a
            // failure.
            parseStmapCommandLine(c.arguments);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const StmapCommandLineError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << "\nexpected: " << c.message;
        }
    }
}

} // namespace
} // namespace vantorel::stmap
