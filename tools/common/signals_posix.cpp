/*
 * Installs the POSIX handlers that end the program on SIGINT, SIGTERM or SIGHUP, and one that
 * records SIGWINCH. The terminating handler reads only the fixed-size globals below, which
 * setPartialFile, clearPartialFile and setProgressLineOpen fill in; callers hold the signals with
 * TerminatingSignalsHeld around those writes, so the handler cannot run in the middle of a copy.
 * Until cleanUpOnTerminatingSignals runs, these signals keep their default action.
 */
#include "tools/common/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace vantorel::tools {

namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads; written only with the signals held, so that it never sees a
// half-written name.
char gProgram[64] = "";
char gPartialPath[4096];
volatile std::sig_atomic_t gPartialArmed = 0;
volatile std::sig_atomic_t gProgressLineOpen = 0;
volatile std::sig_atomic_t gResized = 0;

// Only async-signal-safe calls from here on.
void say(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(ignored);
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

extern "C" void onTerminatingSignal(int signal) {
    if (gPartialArmed) {
        unlink(gPartialPath);
    }
    if (gProgressLineOpen) {
        say("\n");
    }
    say(gProgram);
    say(": interrupted by ");
    say(signalName(signal));
    say("\n");
    // _exit skips atexit handlers and stdio flushing; the status is 128 plus the number, so SIGINT
    // (2) exits with 130.
    _exit(128 + signal);
}

extern "C" void onResize(int) {
    gResized = 1;
}

// Copies at most room - 1 bytes and always writes the terminator, so a 100-character program name
// keeps its first 63 characters in gProgram.
void copyName(char* to, size_t room, const char* from) {
    const size_t length = std::min(std::strlen(from), room - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

} // namespace

void cleanUpOnTerminatingSignals(const char* program) {
    copyName(gProgram, sizeof gProgram, program);
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    // Every terminating signal is masked while the handler runs, so a second one, such as SIGTERM
    // after Ctrl-C, cannot interrupt a cleanup halfway.
    sigemptyset(&action.sa_mask);
    for (int signal : kTerminatingSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : kTerminatingSignals) {
        sigaction(signal, &action, nullptr);
    }
}

TerminatingSignalsHeld::TerminatingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTerminatingSignals) {
        sigaddset(&set, signal);
    }
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void setPartialFile(const std::filesystem::path& path) {
    copyName(gPartialPath, sizeof gPartialPath, path.c_str());
    // Armed only when the whole name fits: a path of 4096 bytes or more was cut short by copyName,
    // and a cut name is never unlinked.
    gPartialArmed = path.native().size() < sizeof gPartialPath;
}

void clearPartialFile() {
    gPartialArmed = 0;
}

void setProgressLineOpen(bool open) {
    gProgressLineOpen = open;
}

void followTerminalResizes() {
    struct sigaction action {};
    action.sa_handler = onResize;
    // SA_RESTART lets system calls interrupted by a resize carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}

bool terminalResized() {
    if (!gResized) {
        return false;
    }
    // Cleared after it is read, so each resize is reported once and several resizes between two
    // calls give one report.
    gResized = 0;
    return true;
}

} // namespace vantorel::tools
