// Runs a validator check in a child process with a time limit, so that a module that crashes or
// hangs ends the child, not the validator. On POSIX systems the child is a fork of this process;
// on Windows it is a new process of this tool, started to run the one check.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/probe/check.h"

namespace vantorel::inspect {

struct ChildRun {
    std::string checkName;
    // What a forked child runs.
    std::function<CheckResult()> runHere;
    // What a started child is: a program and its arguments, which write the result after
    // kChildResultMarker on standard output.
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::chrono::seconds timeLimit;
};

inline constexpr std::string_view kChildResultMarker = "--- vantorel-inspect check result ---\n";

// The child's result, or a result that says how the child crashed or that it timed out.
CheckResult runInChild(const ChildRun& run);

// Prepares this process to be a started child: a crash ends it at once with the exception code
// as its exit status, with no dialog and no debugger.
void prepareStartedChild();

// The result of a check whose process ended without one.
CheckResult crashedResult(const std::string& checkName, const std::string& how);

} // namespace vantorel::inspect
