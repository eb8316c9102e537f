// vantorel-match's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/match/board_photos.h"

namespace vantorel::match {

struct MatchOptions {
    std::vector<std::filesystem::path> photos;
    BoardSize board;
    double squareSize = 0.025;
    std::optional<double> filmWidth; // none: from the height and the photos' aspect
    double filmHeight = 0.024;
    bool fixShift = false;
    std::optional<double> fixedDistortion;
    std::optional<std::filesystem::path> saveCamera;
    std::optional<std::filesystem::path> json;
    std::optional<std::filesystem::path> report;
    std::optional<std::filesystem::path> stmap;
    std::optional<std::filesystem::path> modulePath;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// arguments without the program name. Throws tools::CommandLineError with the reason.
MatchOptions parseMatchCommandLine(const std::vector<std::string>& arguments);

std::string matchUsageText();

} // namespace vantorel::match
