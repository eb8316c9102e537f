// vantorel-explore's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line_error.h"
#include "tools/common/exit_status.h"

namespace vantorel::explore {

using tools::CommandLineError;

struct CommandLine {
    std::optional<std::filesystem::path> scene;
    std::optional<std::filesystem::path> module;
    std::optional<std::filesystem::path> outputFolder;
    std::string bind = "127.0.0.1";
    int port = 8080; // 0: any free port
    int previewWidth = 1280;
    std::optional<int> threads;
    bool quiet = false;
    bool help = false;
    bool version = false;

    // What a session may write, and how the page proves it belongs to the session.
    std::optional<std::filesystem::path> tokenFile; // pins the token across restarts
    int maxFiles = 200;
    int minFreeMebibytes = 1024;
};

// Options are --name=value or --name value; throws CommandLineError naming the option.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

// Exit statuses.
inline constexpr int kExitStopped = tools::kExitSuccess;
inline constexpr int kExitBadArguments = tools::kExitUsage;
inline constexpr int kExitBadScene = 3;
inline constexpr int kExitBadModule = 4;
inline constexpr int kExitCannotListen = 5;
inline constexpr int kExitBadOutputFolder = 6;

} // namespace vantorel::explore
