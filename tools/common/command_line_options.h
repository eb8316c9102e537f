// Options that several tools take, declared once: each function adds its options to a tool's
// parser, bound to the caller's fields, with the same names, limits and help everywhere.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/lens_options.h"

namespace vantorel::tools {

// An option whose value, when given, is stored in field.
template <class Value>
CLI::Option* addOptionalValue(CLI::App& app, const std::string& names, std::optional<Value>& field,
                              const std::string& description) {
    return app.add_option_function<Value>(
        names, [&field](const Value& value) { field = value; }, description);
}

// The group "Lens": --film-width, --film-height, --zoom-factor, --horizontal-shift,
// --vertical-shift, --distortion.
void addLensOptions(CLI::App& app, LensOptions& lens);

// --module FILE; defaultText says which module is loaded without it.
CLI::Option* addModuleOption(CLI::App& app, std::optional<std::filesystem::path>& module,
                             const std::string& defaultText);
// --threads N, 1 to highest; without it every core works.
CLI::Option* addThreadsOption(CLI::App& app, std::optional<int>& threads, int highest = 1024);
// -q/--quiet, -h/--help and --version.
void addMessageOptions(CLI::App& app, bool& quiet, bool& help, bool& version,
                       const std::string& quietText = "print nothing but errors");
// -o/--output PATH.
CLI::Option* addOutputOption(CLI::App& app, std::optional<std::filesystem::path>& output,
                             const std::string& description);
// --overscan PERCENT, 0 to 50.
CLI::Option* addOverscanOption(CLI::App& app, double& percent, const std::string& description);
// --width and --height in pixels, 1 to 16384.
void addImageSizeOptions(CLI::App& app, std::optional<int>& width, std::optional<int>& height,
                         const std::string& defaultText);

// --frame-range LIST, --skip-existing and --scene-frames (print the scene's frame count and
// exit, for farm scripts); what is the tool's word for a frame's file.
void addFrameOptions(CLI::App& app, std::optional<std::vector<int>>& frameList, bool& skipExisting,
                     bool& printSceneFrames, const std::string& what);

// The help text of app, as --help prints it.
std::string helpText(const CLI::App& app);

} // namespace vantorel::tools
