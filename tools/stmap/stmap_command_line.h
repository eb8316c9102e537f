// vantorel-stmap's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::stmap {

struct StmapOptions {
    std::optional<std::filesystem::path> output;
    std::optional<std::filesystem::path> scenePath;
    std::optional<int> frame;
    std::optional<std::filesystem::path> loadCamera;
    std::optional<std::filesystem::path> modulePath;
    std::optional<double> filmWidth;
    std::optional<double> filmHeight;
    std::optional<double> zoomFactor;
    std::optional<double> horizontalShift;
    std::optional<double> verticalShift;
    std::optional<double> distortion;
    std::optional<int> width;
    std::optional<int> height;
    double overscanPercent = 0.0;
    std::optional<int> threads; // none: every core
    bool quiet = false;
    bool help = false;
    bool version = false;
};

class StmapCommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// arguments without the program name. Checks each value's range and which options combine.
StmapOptions parseStmapCommandLine(const std::vector<std::string>& arguments);

std::string stmapUsageText();

} // namespace vantorel::stmap
