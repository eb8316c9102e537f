// The exit statuses every command-line tool shares, so that scripts and farm managers read them
// alike.
#pragma once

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

} // namespace vantorel::tools
