// The tool's own file input and output, in standard C++ only so that it builds for every target
// (the renderer's output, which also writes to devices and removes partial files on signals, is
// POSIX). It writes only regular files: checkOutput refuses anything else beforehand.
#pragma once

#include <filesystem>
#include <string>

namespace vantorel::stmap {

// Throws std::runtime_error naming the path when the file cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// Writes bytes beside path and renames them into place, so that the file appears whole or not
// at all. Throws std::runtime_error naming the path on failure, leaving nothing behind.
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace vantorel::stmap
