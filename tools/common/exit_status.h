// The exit statuses every command-line tool shares, so that scripts and farm managers read them
// alike.
#pragma once

#include <functional>
#include <string>

namespace vantorel::tools {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailed = 1, // the run failed; the message names the file and the reason
    kExitUsage = 2,  // the command line is wrong; nothing was done
};

// The help's closing section on exit statuses: the shared ones, with what success and failure
// mean for the tool, a tool's own lines (each "  N    meaning\n") and the signals.
std::string exitStatusHelp(const std::string& success, const std::string& failure,
                           const std::string& ownLines = {});

// Runs a tool's work and returns its exit status: run's own, or, when it throws, the one its error
// calls for, with the message on standard error after the program's name (a wrong command line
// also points to --help).
int exitStatusOf(const std::string& program, const std::function<int()>& run);

} // namespace vantorel::tools
