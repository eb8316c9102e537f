#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tools/probe/checks.h"
#include "tools/probe/command_line.h"
#include "tools/probe/probe_app.h"

namespace vantorel::inspect {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = runInspect(arguments, out, err, VANTOREL_INSPECT_PROGRAM);
    return Outcome{status, out.str(), err.str()};
}

Outcome validate(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--validate");
    return run(arguments);
}

// The line that shows a check's result, or empty.
std::string resultLine(const std::string& output, std::string_view check) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(check);
        if (line.size() > 13 && line.compare(0, 2, "  ") == 0 && at == 13 &&
            (line.size() == at + check.size() || line[at + check.size()] == ':')) {
            return line;
        }
    }
    return {};
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Whether the output ends with the summary line, whatever its counts.
bool endsWithSummary(const std::string& out) {
    std::string shape;
    for (char c : out) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit || shape.empty() || shape.back() != '#') {
            shape += digit ? '#' : c;
        }
    }
    const std::string summary =
        "\n# passed, # failed, # with warnings, # skipped, # crashed, # timed out (seed #)\n";
    return shape.size() >= summary.size() &&
           shape.compare(shape.size() - summary.size(), summary.size(), summary) == 0;
}

// The built module does all the contract requires. Its only warning is the one behaviour the
// documents leave open that a host may notice: floats a short read did not deliver keep the
// values the camera had.
TEST(Validator, TheBuiltModulePassesEveryCheckTheContractDecides) {
    const Outcome outcome = validate({VANTOREL_MODULE_FILE});
    EXPECT_EQ(outcome.status, kExitOk) << outcome.out << outcome.err;
    for (const CheckEntry& entry : validatorChecks()) {
        const std::string verdict = entry.name == "short-reads" ? "warning" : "passed";
        EXPECT_TRUE(startsWith(resultLine(outcome.out, entry.name), "  " + verdict))
            << entry.name << '\n'
            << outcome.out;
    }
    EXPECT_NE(outcome.out.find(" 0 failed, 1 with warnings, 0 skipped, 0 crashed, 0 timed out "
                               "(seed 1)\n"),
              std::string::npos)
        << outcome.out;
}

TEST(Validator, OneSeedAlwaysGivesTheSameRunAndACheckAloneGivesWhatItGaveInTheRun) {
    for (const char* seed : {"7", "18446744073709551615"}) {
        const Outcome first = validate({VANTOREL_MODULE_FILE, "--seed", seed});
        const Outcome second = validate({"--seed=" + std::string(seed), VANTOREL_MODULE_FILE});
        EXPECT_EQ(first.status, kExitOk) << first.out;
        EXPECT_EQ(first.out, second.out);
        for (const char* check : {"frames-and-rays", "short-reads", "damaged-state"}) {
            const Outcome alone =
                validate({VANTOREL_MODULE_FILE, "--seed", seed, "--check", check});
            EXPECT_EQ(resultLine(alone.out, check), resultLine(first.out, check)) << alone.out;
            EXPECT_EQ(resultLine(alone.out, "servers"), "") << alone.out;
        }
    }
}

// Each broken module fails the check that covers its fault, with the fault named.
TEST(Validator, EachBrokenModuleFailsTheCheckThatCoversItsFault) {
    struct Case {
        const char* module;
        const char* failedCheck;
        const char* problem;
    };
    const Case cases[] = {
        {FIXTURE_RAY_OVERRUN_FILE, "frames-and-rays",
         "evaluate's ray: written up to 8 bytes past the end of the record"},
        {FIXTURE_WRONG_FLAGS_FILE, "instances", "flags are not 1"},
        {FIXTURE_ANY_VERSION_FILE, "activation-versions", "handler version 0 gave 0, not 1"},
        {FIXTURE_LOSES_VIGNETTING_FILE, "round-trips",
         "the cached values were not stored to single precision"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = validate({c.module});
        EXPECT_EQ(outcome.status, kExitValidationFailed) << c.module << '\n' << outcome.out;
        EXPECT_TRUE(startsWith(resultLine(outcome.out, c.failedCheck), "  failed "))
            << c.module << '\n'
            << outcome.out;
        EXPECT_NE(outcome.out.find(c.problem), std::string::npos) << c.module << '\n'
                                                                  << outcome.out;
    }
}

// Ten times what a sound check takes at most (0.18 s here, 0.32 s under AddressSanitizer; each
// starts a program of its own on Windows, and ThreadSanitizer's instances check takes over 2 s on a
// busy machine), and short, since every check that evaluates rays waits it out on the module that
// hangs.
#if defined(__SANITIZE_THREAD__)
#define HANG_TIMEOUT "5"
#elif defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
#define HANG_TIMEOUT "3"
#else
#define HANG_TIMEOUT "2"
#endif

// A module that crashes or hangs in evaluate: every check that evaluates is reported as crashed
// or timed out, or as a warning where the contract leaves the case to the module, and every
// other check still runs and passes.
TEST(Validator, ACrashOrAHangIsReportedWithTheCheckAndTheRunGoesOn) {
    struct Case {
        const char* module;
        std::vector<std::string> options;
        const char* verdict;
        const char* how; // the start of the crashed or timed-out check's summary
    };
    const Case cases[] = {
#if defined(_WIN32)
        {FIXTURE_CRASHES_IN_EVALUATE_FILE, {}, "crashed  ", "exception 0xC0000005"},
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers catch the fault in the child themselves and end it with a status.
        {FIXTURE_CRASHES_IN_EVALUATE_FILE, {}, "crashed  ", "exited with status"},
#else
        {FIXTURE_CRASHES_IN_EVALUATE_FILE, {}, "crashed  ", "signal 11"},
#endif
        {FIXTURE_HANGS_IN_EVALUATE_FILE,
         {"--check-timeout=" HANG_TIMEOUT},
         "timed out",
         "no result within " HANG_TIMEOUT " s"},
    };
    const std::vector<std::string> evaluating = {"frames-and-rays", "damaged-state"};
    const std::vector<std::string> evaluatingWhereLeftOpen = {
        "no-camera-information", "fractions-outside", "negative-motion-steps"};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.push_back(c.module);
        const Outcome outcome = validate(arguments);

        EXPECT_EQ(outcome.status, kExitValidationFailed) << outcome.out;
        EXPECT_TRUE(endsWithSummary(outcome.out)) << outcome.out;
        for (const CheckEntry& entry : validatorChecks()) {
            const std::string line = resultLine(outcome.out, entry.name);
            const std::string name(entry.name);
            if (std::find(evaluating.begin(), evaluating.end(), name) != evaluating.end()) {
                EXPECT_TRUE(
                    startsWith(line, "  " + std::string(c.verdict) + "  " + name + ": " + c.how))
                    << line;
            } else if (std::find(evaluatingWhereLeftOpen.begin(), evaluatingWhereLeftOpen.end(),
                                 name) != evaluatingWhereLeftOpen.end()) {
                EXPECT_TRUE(startsWith(line, "  warning    " + name + ": ")) << line;
            } else {
                EXPECT_TRUE(startsWith(line, "  passed     ") ||
                            startsWith(line, "  warning    short-reads"))
                    << line;
            }
        }
    }
}

TEST(Validator, QuietShowsOnlyTheChecksThatDidNotPassAndTheSummary) {
    const Outcome outcome = validate({"--quiet", FIXTURE_WRONG_FLAGS_FILE});
    EXPECT_EQ(outcome.status, kExitValidationFailed);
    EXPECT_TRUE(startsWith(resultLine(outcome.out, "instances"), "  failed "));
    EXPECT_TRUE(startsWith(resultLine(outcome.out, "short-reads"), "  warning "));
    EXPECT_EQ(resultLine(outcome.out, "panel"), "") << outcome.out;
    EXPECT_TRUE(endsWithSummary(outcome.out)) << outcome.out;
}

// How a validator on Windows starts a copy of itself for one check; after "--" a name that
// looks like an option is the module's.
TEST(Validator, ReadsTheCommandLineOfACheckInACopyOfItself) {
    const std::vector<std::string> arguments = {"--child-check=servers", "--seed=7", "--",
                                                "-odd.p"};
    const auto parsed = parseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<UsageError>(parsed).message;
    const Command& command = std::get<Command>(parsed);
    EXPECT_EQ(command.mode, Mode::ChildCheck);
    EXPECT_EQ(command.checks, std::vector<std::string>{"servers"});
    EXPECT_EQ(command.seed, 7u);
    EXPECT_EQ(command.module, "-odd.p");
}

TEST(Validator, AModuleThatCannotBeLoadedGetsTheInspectionsExitStatus) {
    const Outcome outcome = validate({"no/such/module.p"});
    EXPECT_EQ(outcome.status, kExitFileMissing);
    EXPECT_NE(outcome.err.find("no such file"), std::string::npos) << outcome.err;
}

TEST(Validator, EachCheckOptionAddsACheck) {
    const Outcome outcome =
        validate({VANTOREL_MODULE_FILE, "--check", "panel", "--check=servers", "--check=panel"});
    EXPECT_EQ(outcome.status, kExitOk) << outcome.out;
    EXPECT_NE(resultLine(outcome.out, "servers"), "") << outcome.out;
    EXPECT_NE(resultLine(outcome.out, "panel"), "") << outcome.out;
    EXPECT_EQ(resultLine(outcome.out, "frames-and-rays"), "") << outcome.out;
}

TEST(Validator, ListsEachCheckWithWhatItProves) {
    const Outcome outcome = run({"--list-checks"});
    EXPECT_EQ(outcome.status, kExitOk);
    std::istringstream lines(outcome.out);
    std::string line;
    for (const CheckEntry& entry : validatorChecks()) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(line.starts_with(std::string(entry.name) + "  ")) << line;
        EXPECT_TRUE(line.ends_with(entry.proves)) << line;
    }
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(Validator, RefusesBadValidationOptionsBeforeLoadingAnything) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--validate", "m.p", "--seed"}, "--seed: 1 required"},
        {{"--validate", "m.p", "--seed", "-1"}, "--seed: needs a whole number"},
        {{"--validate", "m.p", "--seed", "18446744073709551616"}, "--seed: needs a whole number"},
        {{"--validate", "m.p", "--seed=12x"}, "--seed: needs a whole number"},
        {{"--validate", "m.p", "--seed=1", "--seed=2"}, "--seed: At Most 1 required"},
        {{"--validate", "m.p", "--check-timeout=0"},
         "--check-timeout: must be between 1 and 86400"},
        {{"--validate", "m.p", "--check-timeout=86401"}, "--check-timeout: must be between"},
        {{"--validate", "m.p", "--check-timeout", "1.5"}, "--check-timeout: not a whole number"},
        {{"--validate", "m.p", "--check=frames"},
         "no check is named \"frames\"; the checks are servers, activation-versions,"},
        {{"--validate", "m.p", "--check"}, "--check: 1 required"},
        {{"m.p", "--seed", "3"}, "go with --validate"},
        {{"m.p", "--check=panel"}, "go with --validate"},
        {{"m.p", "--seed=1"}, "go with --validate"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, kExitUsage) << c.arguments.back();
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

} // namespace
} // namespace vantorel::inspect
