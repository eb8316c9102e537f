/*
 * Exercises parseCommandLine on lists of argument strings, checking the Options fields each option
 * fills and the CommandLineError text each bad list raises, and checks that versionText and
 * usageText carry the version and every option. Each test parses its own list, so no state passes
 * from one test to the next. Options left out keep defaults that test as false, and those defaults
 * mean "not given".
 */
#include <gtest/gtest.h>

#include "render/command_line.h"

namespace vantorel::render {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    // Every value-taking option appears once, in the separate-word form, so each Options field can
    // be traced to one argument; the "--png16" switch lands in linear16, and gallery, never passed
    // here, must stay false.
    const Options options = parseCommandLine({"scene.json",
                                              "-o",
                                              "pic.png",
                                              "--width",
                                              "64",
                                              "--height",
                                              "48",
                                              "--samples",
                                              "9",
                                              "--frames",
                                              "3",
                                              "--threads",
                                              "5",
                                              "--seed",
                                              "42",
                                              "--png16",
                                              "--save-camera",
                                              "c.txt",
                                              "--load-camera",
                                              "d.txt",
                                              "--module",
                                              "m.p"});
    EXPECT_EQ(options.scenePath, "scene.json");
    EXPECT_EQ(options.output, "pic.png");
    EXPECT_EQ(options.width, 64);
    EXPECT_EQ(options.height, 48);
    EXPECT_EQ(options.samples, 9);
    EXPECT_EQ(options.frames, 3);
    EXPECT_EQ(options.threads, 5);
    EXPECT_EQ(options.seed, 42u);
    EXPECT_TRUE(options.linear16);
    EXPECT_EQ(options.saveCamera, "c.txt");
    EXPECT_EQ(options.loadCamera, "d.txt");
    EXPECT_EQ(options.modulePath, "m.p");
    EXPECT_FALSE(options.gallery);
}

// The value is split off at the first '=' only, so "a=b.png" keeps its inner '='.
// "--frame-range=1-3" expands to the inclusive list {1, 2, 3}, and the equals form may be mixed
// with the separate-word form and with "-q", the short form of "--quiet".
TEST(CommandLine, ValuesMayFollowAnEqualsSign) {
    const Options options = parseCommandLine(
        {"--width=64", "--output=a=b.png", "--frame-range=1-3", "--seed", "7", "-q"});
    EXPECT_EQ(options.width, 64);
    EXPECT_EQ(options.output, "a=b.png");
    EXPECT_EQ(options.frameList, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(options.seed, 7u);
    EXPECT_TRUE(options.quiet);
}

TEST(CommandLine, ReadsTheSwitches) {
    const Options options =
        parseCommandLine({"--quiet", "--version", "--skip-existing", "--gallery", "-h"});
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.version);
    EXPECT_TRUE(options.skipExisting);
    EXPECT_TRUE(options.gallery);
    EXPECT_TRUE(options.help);
    // The expected text is built by string-literal concatenation with the VANTOREL_VERSION macro,
    // so it follows whatever version the build defines.
    EXPECT_EQ(versionText(), "vantorel-render " VANTOREL_VERSION "\n");
}

// Besides each option name, the help must state the allowed ranges, the thread default and the
// exit statuses; each missing string is reported on its own.
TEST(CommandLine, HelpListsEveryOptionAndTheExitStatuses) {
    const std::string help = usageText();
    for (const char* option :
         {"--output",  "--png16",       "--skip-existing", "--frame-range", "--frames",
          "--width",   "--height",      "--samples",       "--seed",        "--threads",
          "--gallery", "--save-camera", "--load-camera",   "--module",      "--quiet",
          "--help",    "--version",     "1 to 16384",      "1 to 4096",     "default: 1",
          "130",       "143",           "Exit status"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// With no arguments, scenePath and threads both test as false: no scene file is named and no
// thread count is fixed.
TEST(CommandLine, WithoutArgumentsRendersTheDefaultScene) {
    const Options options = parseCommandLine({});
    EXPECT_FALSE(options.scenePath);
    EXPECT_FALSE(options.threads);
}

struct BadArguments {
    std::vector<std::string> arguments;
    const char* message;
};

class BadCommandLine : public ::testing::TestWithParam<BadArguments> {};

// A case passes only if parsing throws CommandLineError and the message contains the expected text
// as a substring; returning normally is a failure.
TEST_P(BadCommandLine, IsRefusedWithTheReason) {
    try {
        parseCommandLine(GetParam().arguments);
        ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// The cases cover a missing value, text that is not a whole number, values outside a range, a
// negative seed, "nan" for a numeric option, unknown options in both forms, a value given to a
// switch, an empty value, an option repeated in the same or the short form, an empty file name, a
// range that runs backwards, a zero step written after 'x', and a second positional argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values(
        BadArguments{{"--width"}, "--width: 1 required"},
        BadArguments{{"--width", "wide"}, "--width: not a whole number: \"wide\""},
        BadArguments{{"--samples", "0"}, "--samples: must be between 1 and 4096 (got 0)"},
        BadArguments{{"--threads", "-2"}, "--threads: must be between 1 and 1024 (got -2)"},
        BadArguments{{"--frames", "2x"}, "--frames: not a whole number: \"2x\""},
        BadArguments{{"--seed", "-1"}, "--seed: needs a whole number from 0"},
        BadArguments{{"--overscan", "nan"}, "--overscan: not a number: \"nan\""},
        BadArguments{{"--fast"}, "unknown option --fast"},
        BadArguments{{"--fast=1"}, "unknown option --fast=1"},
        BadArguments{{"--quiet=yes"}, "disallowed flag override"},
        BadArguments{{"--width="}, "--width"},
        BadArguments{{"--width=2", "--width=3"}, "--width: At Most 1 required but received 2"},
        BadArguments{{"-q", "--quiet"}, "--quiet: At Most 1 required but received 2"},
        BadArguments{{"-o", ""}, "--output: needs a file name, not an empty one"},
        BadArguments{{"--output="}, "--output"},
        BadArguments{{""}, "SCENE: needs a file name, not an empty one"},
        BadArguments{{"--frame-range", "5-1"},
                     "--frame-range: \"5-1\": the range ends before it starts"},
        BadArguments{{"--frame-range=0-4x0"},
                     "--frame-range: \"0-4x0\": the step must be at least 1"},
        BadArguments{{"a.json", "b.json"}, "unknown argument b.json"}));

} // namespace
} // namespace vantorel::render
