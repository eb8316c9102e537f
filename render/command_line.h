// The renderer's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line_error.h"

namespace vantorel::render {

struct Options {
    std::optional<std::filesystem::path> scenePath;  // none: the embedded default scene
    std::optional<std::filesystem::path> output;     // a file, or the folder for it; none: out/
    std::optional<std::filesystem::path> modulePath; // none: the module built with the renderer
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> samples;
    std::optional<int> frames;
    std::optional<std::vector<int>> frameList; // none: every frame of the scene
    std::optional<int> threads;                // none: every core
    uint64_t seed = 1;
    bool linear16 = false;
    bool exrFloat = false;        // OpenEXR: 32-bit float channels instead of half
    double overscanPercent = 0.0; // extra picture on each side, share of width and height
    bool gallery = false;
    std::optional<std::filesystem::path> saveCamera;
    std::optional<std::filesystem::path> loadCamera;
    bool skipExisting = false; // leave frames whose file is already there
    bool printSceneFrames = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

using tools::CommandLineError;

// arguments without the program name. Throws CommandLineError with the reason.
Options parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

// "vantorel-render VERSION".
std::string versionText();

} // namespace vantorel::render
