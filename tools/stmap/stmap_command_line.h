// vantorel-stmap's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line_error.h"
#include "tools/common/lens_options.h"

namespace vantorel::stmap {

// The lens values not given are the module's for a new camera (or the scene's, or the camera
// file's).
struct StmapOptions : tools::LensOptions {
    std::optional<std::filesystem::path> output;
    std::optional<std::filesystem::path> scenePath;
    std::optional<int> frame;                  // the one frame of the scene to map
    std::optional<std::vector<int>> frameList; // the frames of the scene to map, one file each
    bool skipExisting = false;
    bool printSceneFrames = false;
    std::optional<std::filesystem::path> loadCamera;
    std::optional<std::filesystem::path> modulePath;
    std::optional<int> width;
    std::optional<int> height;
    double overscanPercent = 0.0;
    std::optional<int> threads; // none: every core
    bool quiet = false;
    bool help = false;
    bool version = false;
};

using StmapCommandLineError = tools::CommandLineError;

// arguments without the program name. Checks each value's range and which options combine.
StmapOptions parseStmapCommandLine(const std::vector<std::string>& arguments);

std::string stmapUsageText();

// Throws CommandLineError unless output is named as a map file is, .exr in any case.
void requireMapFileName(const std::filesystem::path& output);

} // namespace vantorel::stmap
