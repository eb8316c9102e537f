#include "tools/probe/isolation.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantorel::inspect {

namespace {

using Clock = std::chrono::steady_clock;

CheckResult timedOutResult(const ChildRun& run) {
    return CheckResult{run.checkName,
                       Verdict::TimedOut,
                       "no result within " + std::to_string(run.timeLimit.count()) + " s",
                       {}};
}

// The result a child wrote after the marker, or why there is none.
CheckResult resultOf(const ChildRun& run, const std::string& output, const std::string& ending) {
    const std::size_t marker = output.rfind(kChildResultMarker);
    if (marker != std::string::npos) {
        if (auto result = CheckResult::parse(
                std::string_view(output).substr(marker + kChildResultMarker.size()))) {
            return *result;
        }
    }
    return crashedResult(run.checkName, ending + " without a result");
}

#if defined(_WIN32)

std::wstring widened(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument quoted so that the child's command-line parser gives it back unchanged.
std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::string exceptionText(DWORD code) {
    const char* name = code == EXCEPTION_ACCESS_VIOLATION        ? " (access violation)"
                       : code == EXCEPTION_STACK_OVERFLOW        ? " (stack overflow)"
                       : code == EXCEPTION_ILLEGAL_INSTRUCTION   ? " (illegal instruction)"
                       : code == EXCEPTION_INT_DIVIDE_BY_ZERO    ? " (integer division by zero)"
                       : code == EXCEPTION_ARRAY_BOUNDS_EXCEEDED ? " (array bounds exceeded)"
                                                                 : "";
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX%s", static_cast<unsigned long>(code), name);
    return text;
}

// Moves whatever the pipe holds into output without waiting.
void drain(HANDLE pipe, std::string& output) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return;
        }
        output.append(buffer, got);
    }
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void reset() {
        if (handle_) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HANDLE handle_;
};

// Starting a process now and then fails for a moment on a loaded machine (seen under Wine). The
// check has not run then, so trying again a few times cannot hide anything the module did.
bool startChild(const std::wstring& program, std::wstring& commandLine, STARTUPINFOW& startup,
                PROCESS_INFORMATION& process, DWORD& error) {
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
            return true;
        }
        error = GetLastError();
        Sleep(200);
    }
    return false;
}

} // namespace

CheckResult runInChild(const ChildRun& run) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 1 << 16) ||
        !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
        return crashedResult(run.checkName, "could not make a pipe to a child process");
    }
    std::wstring commandLine = quotedArgument(run.program.wstring());
    for (const std::string& argument : run.arguments) {
        commandLine += L" " + quotedArgument(widened(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION process{};
    const std::wstring program = run.program.wstring();
    DWORD startError = 0;
    if (!startChild(program, commandLine, startup, process, startError)) {
        return crashedResult(run.checkName, "could not start " + run.program.string() +
                                                " (system error " + std::to_string(startError) +
                                                ")");
    }
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    writeEnd.reset();

    const auto deadline = Clock::now() + run.timeLimit;
    std::string output;
    while (WaitForSingleObject(child.get(), 10) == WAIT_TIMEOUT) {
        drain(readEnd.get(), output);
        if (Clock::now() >= deadline) {
            TerminateProcess(child.get(), 1);
            WaitForSingleObject(child.get(), INFINITE);
            return timedOutResult(run);
        }
    }
    drain(readEnd.get(), output);
    DWORD status = 0;
    GetExitCodeProcess(child.get(), &status);
    if (status >= 0xC0000000u) {
        return crashedResult(run.checkName, exceptionText(status));
    }
    return resultOf(run, output, "exited with status " + std::to_string(status));
}

namespace {

LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void prepareStartedChild() {
    // The result goes to the parent byte for byte, line ends included.
    _setmode(_fileno(stdout), _O_BINARY);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithExceptionCode);
}

#else

void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

// The forked child: runs the check, hands its result over and ends without running this
// process's exit handlers, which belong to the parent.
[[noreturn]] void runForkedChild(const ChildRun& run, int resultPipe) {
    const rlimit noCoreFiles{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFiles);
    try {
        writeAll(resultPipe, std::string(kChildResultMarker) + run.runHere().serialise());
    } catch (...) {
        _exit(1);
    }
    _exit(0);
}

// Reads the pipe to its end; false when the deadline came first.
bool readUntilEnd(int fd, Clock::time_point deadline, std::string& output) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready =
            poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready <= 0) {
            continue; // a signal, or a second without news: look at the deadline again
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return true;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
}

// Waits for the child to end; false when the deadline came first.
bool waitUntil(pid_t child, Clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string signalText(int signal) {
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name ? " (" + std::string(name) + ")" : "");
}

} // namespace

CheckResult runInChild(const ChildRun& run) {
    int fds[2];
    if (pipe(fds) != 0) {
        return crashedResult(run.checkName,
                             std::string("could not make a pipe: ") + std::strerror(errno));
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        runForkedChild(run, fds[1]);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return crashedResult(run.checkName, std::string("could not fork: ") + std::strerror(errno));
    }
    const auto deadline = Clock::now() + run.timeLimit;
    std::string output;
    const bool ended = readUntilEnd(fds[0], deadline, output);
    close(fds[0]);
    int status = 0;
    if (!ended || !waitUntil(child, deadline, status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return timedOutResult(run);
    }
    if (WIFSIGNALED(status)) {
        return crashedResult(run.checkName, signalText(WTERMSIG(status)));
    }
    return resultOf(run, output, "exited with status " + std::to_string(WEXITSTATUS(status)));
}

void prepareStartedChild() {}

#endif

CheckResult crashedResult(const std::string& checkName, const std::string& how) {
    return CheckResult{checkName, Verdict::Crashed, how, {}};
}

} // namespace vantorel::inspect
