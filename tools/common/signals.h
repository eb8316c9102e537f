// How every tool ends on SIGINT, SIGTERM and SIGHUP (where the platform has it): at any moment,
// the hidden partial file being written is removed, an unfinished progress line is ended, a line
// saying so goes to standard error, and the program exits with status 128 + the signal's number.
#pragma once

#include <filesystem>

#ifndef _WIN32
#include <signal.h>
#endif

namespace vantorel::tools {

// From now on the terminating signals end the program as above; program names it in the line
// ("vantorel-stmap: interrupted by SIGTERM"). Call once, early in main.
void cleanUpOnTerminatingSignals(const char* program);

// While one lives, this thread takes no terminating signal; one that comes meanwhile is handled
// when it ends. Keeps the partial file's name and the file on disk in step.
class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld();
    ~TerminatingSignalsHeld();
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

// The file a terminating signal removes, if any; set and cleared with the signals held.
void setPartialFile(const std::filesystem::path& path);
void clearPartialFile();

// Whether a progress line is open on standard error, so that a signal ends it first.
void setProgressLineOpen(bool open);

// From now on terminalResized tells of terminal resizes (SIGWINCH), where the platform has them.
void followTerminalResizes();
// True once after each resize since the last call.
bool terminalResized();

} // namespace vantorel::tools
