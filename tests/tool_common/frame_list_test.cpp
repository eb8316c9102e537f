/*
 * Checks the common tool code for frame lists, output names and frame selection against tables of
 * inputs and expected results. parseFrameList gets lists it must accept and lists it must refuse.
 * Each refusal has to arrive as a CommandLineError whose message begins with the option name.
 * framePath is checked for how a frame number goes into an output name. selectedFrames is checked
 * for choosing between a given list and every frame of the scene.
 */
#include <gtest/gtest.h>

#include "tools/common/command_line_error.h"
#include "tools/common/frame_list.h"

namespace vantorel::tools {
namespace {

TEST(FrameList, ReadsTheFarmSyntax) {
    struct Case {
        const char* list;
        std::vector<int> frames;
    };
    for (const Case& c : {
             Case{"7", {7}},
             Case{"0", {0}},
             Case{"1-4", {1, 2, 3, 4}},
             Case{"3-3", {3}},
             Case{"1-10x4", {1, 5, 9}},
             Case{"1-3,20,30-34x2", {1, 2, 3, 20, 30, 32, 34}},
             Case{"9,2-4,3", {2, 3, 4, 9}}, // ascending, each once
             Case{"99999", {99999}},
         }) {
        EXPECT_EQ(parseFrameList(c.list), c.frames) << c.list;
    }
}

TEST(FrameList, RefusesWhatIsNotAFrameList) {
    // Each entry fails for its own reason: a reversed or open range, a zero or missing step, stray
    // separators, signs, spaces, non-digits, or a frame past the largest these tests accept (99999
    // passes, 1-100000 does not, and 2147483648 is past int).
    for (const char* list : {"5-1", "1-x", "0x0", "7x2", "1-", "", ",", "1,", "-3", "1--3", "1-3x",
                             "x", "a", "1.5", "1-100000", "2147483648", " 1", "1-3x-1"}) {
        try {
            parseFrameList(list);
            ADD_FAILURE() << "accepted \"" << list << "\"";
        } catch (const CommandLineError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("--frame-range: ")) << error.what();
        }
    }
}

TEST(FramePath, NamesEachFrameOfTheAnimation) {
    struct Case {
        const char* output;
        int frame, frameCount;
        const char* path;
    };
    for (const Case& c : {
             // With one frame and no # the name is kept; with more frames a zero-padded four-digit
             // number goes before the extension.
             Case{"out/a.png", 0, 1, "out/a.png"}, Case{"out/a.png", 7, 24, "out/a_0007.png"},
             Case{"shot", 12, 24, "shot_0012"},
             Case{"out/shot.####.png", 7, 24, "out/shot.0007.png"},
             Case{"out/shot.####.png", 3, 1, "out/shot.0003.png"},
             Case{"shot.#.png", 12345, 99999, "shot.12345.png"},
             Case{"a#b##.png", 5, 10, "a5b05.png"},
             Case{"out#/a.png", 5, 10, "out#/a_0005.png"},                 // folders keep their #
             Case{"-", 5, 10, "-"}, Case{"/dev/null", 5, 10, "/dev/null"}, // streams as they are
         }) {
        EXPECT_EQ(framePath(c.output, c.frame, c.frameCount), std::filesystem::path(c.path))
            << c.output;
    }
}

TEST(SelectedFrames, AreTheListOrEveryFrameOfTheScene) {
    EXPECT_EQ(selectedFrames(std::nullopt, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(selectedFrames(std::vector<int>{1, 2}, 3), (std::vector<int>{1, 2}));
    // Frame 3 is refused because a three-frame scene only has frames 0, 1 and 2.
    EXPECT_THROW(selectedFrames(std::vector<int>{1, 3}, 3), CommandLineError);
}

} // namespace
} // namespace vantorel::tools
