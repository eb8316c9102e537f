// The command line of vantorel-inspect: which mode to run on which module file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/common/exit_status.h"

namespace vantorel::inspect {

// The exit status of every mode, so that scripts can tell the failures apart: the statuses every
// tool shares, and from 3 on the kinds of failure of this tool.
enum ExitCode : int {
    kExitOk = tools::kExitSuccess,
    kExitInternalError = tools::kExitFailed,
    kExitUsage = tools::kExitUsage,
    kExitFileMissing = 3,
    kExitNotAModule = 4,
    kExitNoDescriptor = 5,
    kExitWrongSynchronisation = 6,
    kExitWrongSystemVersion = 7,
    kExitStartupFailed = 8,
    kExitCameraUnusable = 9,
    kExitValidationFailed = 10,
};

inline constexpr std::uint64_t kDefaultValidationSeed = 1;
inline constexpr int kDefaultCheckTimeout = 60; // seconds
inline constexpr int kLongestCheckTimeout = 86400;

enum class Mode {
    Help,
    Version,
    ListChecks,
    Inspect,    // show what a host sees of the module
    Validate,   // run the validator's checks on the module
    ChildCheck, // run one check in this process for a parent validator, result on standard output
};

struct Command {
    Mode mode = Mode::Inspect;
    std::filesystem::path module; // empty for Help, Version and ListChecks
    std::uint64_t seed = kDefaultValidationSeed;
    std::vector<std::string> checks; // the checks to run, each once; empty for all
    int checkTimeout = kDefaultCheckTimeout;
    bool quiet = false;
};

struct UsageError {
    std::string message;
};

// The arguments after the program name.
std::variant<Command, UsageError> parseCommandLine(std::span<const std::string> arguments);

std::string helpText();

// The option that makes a started copy of the tool run one check for its parent.
inline constexpr std::string_view kChildCheckOption = "--child-check";

} // namespace vantorel::inspect
