// A tool run as a process and ended by a signal at a chosen moment: when it has created a given
// number of files in a folder (its partial files: the first may be the check before the work,
// the next the file being written).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vantorel::tool_test {

struct SignalledRun {
    int status = -1;        // the exit status; -1 when the process did not exit
    bool signalled = false; // whether the signal was sent before the process ended
};

// Runs program with arguments, standard output and error going to out and err, and sends signal
// once the program has created creations files in folder.
inline SignalledRun runUntilCreated(std::vector<std::string> arguments,
                                    const std::filesystem::path& out,
                                    const std::filesystem::path& err,
                                    const std::filesystem::path& folder, int creations,
                                    int signal) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, folder.c_str(), IN_CREATE);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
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
    int seen = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) {
            continue;
        }
        alignas(inotify_event) char events[4096];
        for (ssize_t n = read(watch, events, sizeof events), at = 0; n > 0 && at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            ++seen;
        }
        if (seen >= creations && !run.signalled) {
            kill(pid, signal);
            run.signalled = true;
        }
    }
    close(watch);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace vantorel::tool_test
