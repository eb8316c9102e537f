// vantorel-render run as a program: what goes to standard output and standard error, exit
// statuses, and signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/png_output.h"
#include "tool_common/signalled_run.h"
#include "tools/common/output_file.h"

namespace vantorel::render {
namespace {

using namespace tools;

namespace fs = std::filesystem;

struct Outcome {
    int status = -1; // the exit status
    std::string out, err;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vantorel-program-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clearing first keeps leftovers from an earlier, aborted run of the same test from
        // failing the later checks that the pictures folder is empty.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "pictures");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Starts the renderer with standard output and error going to files, its address space
    // limited to addressSpace bytes when given.
    pid_t start(std::vector<std::string> arguments, rlim_t addressSpace = RLIM_INFINITY) const {
        // execv needs the program path as the first argument, so it is put in front of what the
        // test gives; tests pass only the options.
        arguments.insert(arguments.begin(), VANTOREL_RENDER_PROGRAM);
        const std::string out = (folder_ / "stdout").string();
        const std::string err = (folder_ / "stderr").string();
        const pid_t pid = fork();
        if (pid == 0) {
            // Only the child sets the limit, so it bounds the renderer and not the test;
            // RLIM_INFINITY as both soft and hard limit leaves the address space unbounded.
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
            // Both streams go to files truncated by "w" on each run, so finish reads only what
            // this run printed, once the child has ended.
            freopen(out.c_str(), "w", stdout);
            freopen(err.c_str(), "w", stderr);
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                // execv takes non-const pointers; they point into the child's own copy of
                // arguments, which lives until the exec replaces the process.
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails; _exit skips the atexit handlers and stdio flushing
            // that the forked child shares with the test, and 127 is the shell's status for a
            // command that could not be run.
            _exit(127);
        }
        return pid;
    }

    Outcome finish(pid_t pid) const {
        int status = 0;
        // Waiting before reading matters: reading earlier could catch the output files half
        // written.
        waitpid(pid, &status, 0);
        // A child ended by a signal yields -1, so a test expecting 128 + signal shows the renderer
        // caught the signal and exited by itself.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(folder_ / "stdout"),
                readWholeFile(folder_ / "stderr")};
    }

    Outcome run(const std::vector<std::string>& arguments,
                rlim_t addressSpace = RLIM_INFINITY) const {
        return finish(start(arguments, addressSpace));
    }

    fs::path pictures() const { return folder_ / "pictures"; }

    fs::path folder_;
};

// A 24 x 16 picture at one sample keeps each run of the program short.
const std::vector<std::string> kSmall = {"--width=24", "--height=16", "--samples=1"};

// The first list is taken by value, so constants such as kSmall are never changed by appending.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST_F(Program, VersionAndHelpGoToStandardOutput) {
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantorel-render " VANTOREL_VERSION "\n");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: vantorel-render")) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST_F(Program, QuietPrintsNothingButErrors) {
    const Outcome quiet = run(with(kSmall, {"-q", "-o", (pictures() / "a.png").string()}));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::is_regular_file(pictures() / "a.png"));

    // Quiet does not hide errors: an unknown extension still gives status 2 and its message on
    // standard error.
    const Outcome failing = run(with(kSmall, {"--quiet", "-o", (pictures() / "a.tiff").string()}));
    EXPECT_EQ(failing.status, 2);
    EXPECT_EQ(failing.out, "");
    EXPECT_NE(failing.err.find("a.tiff: unknown picture format"), std::string::npos);

    // A bad option also gives status 2; the later tests that fail on files or memory expect 1.
    const Outcome bad = run({"--quiet", "--width=0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--width: must be between 1 and 16384"), std::string::npos);
}

TEST_F(Program, DashWritesThePictureToStandardOutputAndTheSummaryBesideTheMessages) {
    const Outcome toFile = run(with(kSmall, {"-q", "-o", (pictures() / "a.png").string()}));
    ASSERT_EQ(toFile.status, 0);
    // With "-" the picture bytes must equal the file rendered from the same options, so rendering
    // is repeatable, and the summary moves to standard error to keep standard output pure picture.
    const Outcome toOutput = run(with(kSmall, {"-o", "-"}));
    EXPECT_EQ(toOutput.status, 0);
    EXPECT_EQ(toOutput.out, readWholeFile(pictures() / "a.png"));
    EXPECT_NE(toOutput.err.find("wrote   -"), std::string::npos) << toOutput.err;
    EXPECT_FALSE(fs::exists("-"));
}

// Killed while rendering or writing, the program leaves nothing behind and says how it ended.
TEST_F(Program, SignalsWhileRenderingEndTheRunWithoutLeavingAPartialFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Removing the previous pass's file makes the wait below see only this run's progress
        // line.
        fs::remove(folder_ / "stderr");
        // A 600 x 400 picture at 4096 samples on one thread renders long enough for the signal to
        // arrive mid-render.
        const pid_t pid = start({"--width=600", "--height=400", "--samples=4096", "--threads=1",
                                 "-o", (pictures() / "slow.png").string()});
        // Once the first progress line is out, the program is rendering.
        const fs::path err = folder_ / "stderr";
        // Polls at most 200 times 50 ms, ten seconds; if no progress appears by then the signal is
        // sent anyway.
        for (int wait = 0; wait < 200 && !(fs::exists(err) && fs::file_size(err) > 0); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, signal);
        const Outcome ended = finish(pid);
        // The renderer exits with 128 plus the signal number, for example 130 for SIGINT on Linux.
        EXPECT_EQ(ended.status, 128 + signal);
        EXPECT_TRUE(fs::is_empty(pictures()));
        const std::string said =
            "vantorel-render: interrupted by SIG" + std::string(sigabbrev_np(signal)) + "\n";
        // The interruption line must be the last line of standard error, either all of it or after
        // a newline, so it is not glued to a half-printed progress line.
        EXPECT_TRUE(ended.err.ends_with(said) &&
                    (ended.err.size() == said.size() || ended.err.ends_with("\n" + said)))
            << ended.err;
    }
}

TEST_F(Program, SignalsWhileWritingRemoveThePartialFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // Unlike start, this helper is handed the whole argument list, so the program path is put
        // first here.
        const tool_test::SignalledRun run = tool_test::runSignalledWhileWriting(
            with(with({VANTOREL_RENDER_PROGRAM}, kSmall), {"-o", (pictures() / "a.exr").string()}),
            folder_ / "stdout", folder_ / "stderr", signal);
        EXPECT_TRUE(run.signalled);
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_TRUE(fs::is_empty(pictures()));
    }
}

// Refused at once, before any rendering, with both figures: beyond what the machine has, or
// what the address-space limit leaves.
TEST_F(Program, PicturesBeyondTheMemoryAreRefusedBeforeTheWork) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes no address-space limit";
#endif
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const Case& c : {
             Case{{"--width=16384", "--height=16384", "--overscan=50", "-o",
                   (pictures() / "huge.exr").string()},
                  "a 32768 x 32768 picture and its file need 42.0 GiB, more than the "},
             Case{{"--width=8192", "--height=8192", "-o", (pictures() / "a.png").string()},
                  "a 8192 x 8192 picture and its file need 1.1 GiB, more than the "},
         }) {
        // rlim_t{700} << 20 is 700 x 1048576 = 734003200 bytes; both cases need more, so each is
        // refused with status 1 and names both the machine's memory and this limit.
        const Outcome refused = run(c.arguments, rlim_t{700} << 20);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("the address-space limit (ulimit -v) leaves"), std::string::npos)
            << refused.err;
    }
    // Neither refusal leaves a file behind.
    EXPECT_TRUE(fs::is_empty(pictures()));
}

TEST_F(Program, MissingFilesAndFoldersGivenAsFilesAreNamedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string f = folder_.string();
    for (const Case& c : {
             // A missing file is reported with the system's error text, a folder with the
             // renderer's own; each case must print exactly one line prefixed with the program
             // name and end with status 1.
             Case{{f + "/none.json"}, "cannot read " + f + "/none.json: No such file or directory"},
             Case{{f}, "cannot read " + f + ": it is a folder, not a file"},
             Case{{"--module", f}, "cannot read " + f + ": it is a folder, not a file"},
             Case{{"--load-camera", f + "/none.txt"},
                  "cannot read " + f + "/none.txt: No such file or directory"},
         }) {
        const Outcome failed = run(with(c.arguments, {"-o", (pictures() / "a.png").string()}));
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.err, "vantorel-render: " + c.message + "\n");
    }
    EXPECT_TRUE(fs::is_empty(pictures()));
}

} // namespace
} // namespace vantorel::render
