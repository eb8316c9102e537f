// Windows has SIGINT (Ctrl+C) and SIGTERM but no SIGHUP and no signal masks: the handler runs on
// a thread of its own, so holding the signals has nothing to do.
#include "tools/common/signals.h"

#include <io.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace vantorel::tools {

namespace {

char gProgram[64] = "";
wchar_t gPartialPath[32768];
volatile std::sig_atomic_t gPartialArmed = 0;
volatile std::sig_atomic_t gProgressLineOpen = 0;

void say(const char* text) {
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
}

extern "C" void onTerminatingSignal(int signal) {
    if (gPartialArmed) {
        _wunlink(gPartialPath);
    }
    if (gProgressLineOpen) {
        say("\n");
    }
    say(gProgram);
    say(signal == SIGINT ? ": interrupted by SIGINT\n" : ": interrupted by SIGTERM\n");
    _exit(128 + signal);
}

} // namespace

void cleanUpOnTerminatingSignals(const char* program) {
    const size_t length = std::min(std::strlen(program), sizeof gProgram - 1);
    std::memcpy(gProgram, program, length);
    gProgram[length] = '\0';
    std::signal(SIGINT, onTerminatingSignal);
    std::signal(SIGTERM, onTerminatingSignal);
}

TerminatingSignalsHeld::TerminatingSignalsHeld() = default;
TerminatingSignalsHeld::~TerminatingSignalsHeld() = default;

void setPartialFile(const std::filesystem::path& path) {
    gPartialArmed = 0;
    const std::wstring& name = path.native();
    if (name.size() < std::size(gPartialPath)) {
        std::wmemcpy(gPartialPath, name.c_str(), name.size() + 1);
        gPartialArmed = 1;
    }
}

void clearPartialFile() {
    gPartialArmed = 0;
}

void setProgressLineOpen(bool open) {
    gProgressLineOpen = open;
}

void followTerminalResizes() {}

bool terminalResized() {
    return false;
}

} // namespace vantorel::tools
