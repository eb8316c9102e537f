// A tool run as a process and sent a signal while it writes its file: stop_in_fsync, preloaded,
// stops it with the file written under its hidden name and not yet renamed.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vantorel::tool_test {

struct SignalledRun {
    int status = -1;        // the exit status; -1 when the process did not exit
    bool signalled = false; // whether it stopped in the write and was sent the signal there
};

// Runs program with arguments, standard output and error going to out and err, and sends it
// signal once it has written its file.
inline SignalledRun runSignalledWhileWriting(std::vector<std::string> arguments,
                                             const std::filesystem::path& out,
                                             const std::filesystem::path& err, int signal) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        setenv("LD_PRELOAD", VANTOREL_STOP_IN_FSYNC, 1);
        // A sanitizer's runtime would otherwise refuse a library loaded before it.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    SignalledRun run;
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(pid, signal);
        kill(pid, SIGCONT);
        run.signalled = true;
        waitpid(pid, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace vantorel::tool_test
