// vantorel-match's command line, declared with CLI11.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/match/board_photos.h"

namespace vantorel::match {

struct MatchOptions {
    std::vector<std::filesystem::path> photos;
    BoardSize board;
    double squareSize = 0.025;
    std::optional<double> filmWidth;
    double filmHeight = 0.024;
    bool fixShift = false;
    std::optional<double> fixedDistortion;
    std::optional<std::filesystem::path> saveCamera;
    std::optional<std::filesystem::path> json;
    std::optional<std::filesystem::path> report;
    std::optional<std::filesystem::path> stmap;
    std::optional<std::filesystem::path> modulePath;
    bool quiet = false;
};

// What the command line asks for: a run, or a text to print (help, version) and stop, or a
// refusal with its message (exit status 2).
struct ParsedCommandLine {
    enum class Action { Run, Print, Refuse };
    Action action = Action::Run;
    std::string text;
    MatchOptions options;
};

// arguments without the program name.
ParsedCommandLine parseMatchCommandLine(const std::vector<std::string>& arguments);

} // namespace vantorel::match
