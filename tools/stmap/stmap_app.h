// vantorel-stmap as a function: the tests run it without a process of its own.
#pragma once

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "tools/stmap/stmap_command_line.h"

namespace vantorel::stmap {

// An output the tool refuses to write, with the path and the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses, before any work, an output that the tools' writer could not write (see
// tools::checkWritable). (The command line refuses a name that is not .exr.)
void checkOutput(const std::filesystem::path& path);

// The frame count of a scene file.
int sceneFrameCount(const std::filesystem::path& scene);

// Writes the maps the options ask for and prints the summary unless quiet. Returns the exit
// status; failures throw (the module's, the scene's or the output's errors).
int runStmap(const StmapOptions& options, std::ostream& out);

} // namespace vantorel::stmap
