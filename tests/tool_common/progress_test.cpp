/*
 * Drives ProgressReporter through scripted fractions and times and compares what it writes into a
 * temporary file. The shown helper sets a clock variable before each update, so elapsed and
 * remaining times come out exact, and then reads the whole file back. The tests cover one line per
 * tenth away from a terminal and a bar redrawn with carriage returns on a terminal. They also
 * cover how the line shrinks to fit narrow widths and how it takes a new width after SIGWINCH.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/progress.h"
#include "tools/common/signals.h"

namespace vantorel::tools {
namespace {

struct Step {
    double fraction;
    double seconds; // since the task began
};

// What the reporter writes for one task, seen through a clock that reads each step's time;
// between steps, between runs each step's hook.
std::string shown(ProgressStyle style, const std::vector<Step>& steps,
                  const std::string& label = "frame 1/1",
                  const std::function<void()>& betweenSteps = {}) {
    std::FILE* stream = std::tmpfile();
    double now = 0.0;
    {
        // The clock lambda reads now by reference, so the reporter sees the time of the step being
        // updated.
        ProgressReporter progress(stream, style, [&] { return now; });
        for (const Step& step : steps) {
            now = step.seconds;
            progress.update(label, step.fraction);
            if (betweenSteps) {
                betweenSteps();
            }
        }
        progress.finish();
    }
    // Reading starts only after the reporter's scope has closed, so everything it wrote is in the
    // file.
    std::rewind(stream);
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        text += static_cast<char>(c);
    }
    std::fclose(stream);
    return text;
}

// std::getline yields no empty last piece when the text ends with the separator.
std::vector<std::string> lines(const std::string& text, char separator) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, separator);) {
        result.push_back(line);
    }
    return result;
}

TEST(Progress, OutsideATerminalEveryTenthGetsExactlyOneLine) {
    // Updates that jump over tenths, repeat one or land between them.
    const std::string text = shown(
        {false, 80, false}, {{0.0, 0}, {0.05, 1}, {0.35, 7}, {0.35, 8}, {0.99, 20}, {1.0, 21}});
    // Each tenth carries the times of the update that crossed it: 0.35 at 7 s gives 10% to 30%
    // with 7/0.35 - 7 = 13 s left. The repeated 0.35 adds nothing.
    EXPECT_EQ(text, "frame 1/1: 0%\n"
                    "frame 1/1: 10%, 0:07 elapsed, 0:13 left\n"
                    "frame 1/1: 20%, 0:07 elapsed, 0:13 left\n"
                    "frame 1/1: 30%, 0:07 elapsed, 0:13 left\n"
                    "frame 1/1: 40%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 50%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 60%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 70%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 80%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 90%, 0:20 elapsed, 0:00 left\n"
                    "frame 1/1: 100%, 0:21 elapsed, 0:00 left\n");
}

TEST(Progress, OutsideATerminalSeveralTasksGetOneLineEach) {
    // With the style's third field set, one line per task appears when it is done, with 65 seconds
    // shown as 1:05.
    EXPECT_EQ(shown({false, 80, true}, {{0.0, 0}, {0.5, 30}, {1.0, 65}}),
              "frame 1/1: done in 1:05\n");
}

TEST(Progress, OnATerminalOneBarWithTimesIsRedrawnInPlace) {
    const std::string text =
        shown({true, 100, false}, {{0.0, 0}, {0.001, 0.2}, {0.5, 10}, {1.0, 20}});
    // The 0.001 update at 0.2 s draws nothing; at 0% no time left can be estimated, so it shows
    // -:--.
    EXPECT_EQ(
        text,
        "\rframe 1/1 [........................................]   0% 0:00 elapsed, -:-- left"
        "\rframe 1/1 [####################....................]  50% 0:10 elapsed, 0:10 left"
        "\rframe 1/1 [########################################] 100% 0:20 elapsed, 0:00 left\n");
}

TEST(Progress, TheBarNeverWrapsWhateverTheTerminalsWidth) {
    for (int columns : {200, 80, 60, 40, 20, 5, 1}) {
        const std::string text =
            shown({true, columns, false}, {{0.0, 0}, {0.25, 3725}, {0.5, 7450}, {0.75, 11175}});
        // The final newline is dropped before splitting on carriage returns. Each piece must be
        // narrower than the width, and a one-character line is allowed at width 1.
        for (const std::string& line : lines(text.substr(0, text.size() - 1), '\r')) {
            EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 2))
                << columns << ": " << line;
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
        if (columns >= 60) {
            // 3725 s at 25% is 1:02:05 elapsed and leaves 3 × 3725 = 11175 s, which is 3:06:15;
            // from 60 columns up both figures must fit whole.
            EXPECT_NE(text.find("1:02:05 elapsed, 3:06:15 left"), std::string::npos) << text;
        }
    }
}

TEST(Progress, AShorterLineBlanksWhatTheLongerOneLeft) {
    // 56 columns leave no room for a bar once the hours show; the line before had one.
    const std::string text = shown({true, 56, false}, {{0.0, 0}, {0.1, 3600}});
    // substr drops the leading carriage return and the final newline before splitting.
    const std::vector<std::string> drawn = lines(text.substr(1, text.size() - 2), '\r');
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].size(), 55u);
    EXPECT_EQ(drawn[1].size(), 55u);
    EXPECT_EQ(drawn[1].find('['), std::string::npos) << drawn[1];
    // The shorter second line is padded with spaces to the first one's length, so no part of the
    // old bar stays on screen.
    EXPECT_TRUE(drawn[1].ends_with(" ")) << drawn[1];
}

TEST(Progress, ANarrowTerminalLeavesFiguresOutWholeNeverCutsThem) {
    // Any part of the line may be left out, but a part that appears must be whole, and only spaces
    // may follow.
    const std::regex whole(R"(^(frame 12 \(3/24\))?( \[[#.]+\])? +[0-9]+%)"
                           R"(( [0-9:]+ elapsed,)?( ([0-9:]+|-:--) left)? *$)");
    for (int columns : {60, 48, 40, 30, 20, 12}) {
        const std::string text =
            shown({true, columns, false}, {{0.0, 0}, {0.25, 3725}, {0.5, 7450}, {0.999, 11175}},
                  "frame 12 (3/24)");
        for (const std::string& line : lines(text.substr(1, text.size() - 2), '\r')) {
            EXPECT_TRUE(std::regex_match(line, whole)) << columns << ": \"" << line << "\"";
            EXPECT_LT(static_cast<int>(line.size()), columns) << line;
        }
    }
}

TEST(Progress, TheBarFollowsATerminalResize) {
    // Once followTerminalResizes is on, SIGWINCH makes the reporter take the width again; here it
    // finds the 40 set in COLUMNS rather than the 100 it started with.
    followTerminalResizes();
    ::setenv("COLUMNS", "40", 1);
    const std::string text =
        shown({true, 100, false}, {{0.1, 1}, {0.1, 1}}, "frame 1/1", [] { std::raise(SIGWINCH); });
    ::unsetenv("COLUMNS");
    const std::vector<std::string> drawn = lines(text.substr(1, text.size() - 2), '\r');
    ASSERT_EQ(drawn.size(), 2u) << text;
    EXPECT_GT(drawn[0].size(), 39u);
    // The draw after the signal is one column short of the new width of 40, as every line here is
    // one short of its width.
    EXPECT_EQ(drawn[1].size(), 39u) << drawn[1];
}

} // namespace
} // namespace vantorel::tools
