// Running the independent readers the EXR tests check files with: OpenEXR's exrheader for
// headers, and for pixels a reader of our own that shares no code with the writer and OpenEXR's
// own library.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vantorel::exr_test {

// Standard output of a shell command and its exit status.
struct CommandResult {
    std::string output;
    int status = -1;
};

inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.output.append(buffer.data(), n);
    }
    result.status = pclose(pipe);
    return result;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

inline CommandResult exrHeader(const std::filesystem::path& file) {
    return runCommand("exrheader " + quoted(file));
}

// One line "name=value ..." per pixel (x, y) given in the file's pixel coordinates, read by
// our own reader (uncompressed and ZIP files only).
inline CommandResult exrPixels(const std::filesystem::path& file, const std::string& xyPairs) {
    return runCommand("python3 " + quoted(VANTOREL_EXR_PIXEL_READER) + " " + quoted(file) + " " +
                      xyPairs);
}

// The same lines, read by OpenEXR's library (every compression).
inline CommandResult openExrPixels(const std::filesystem::path& file, const std::string& xyPairs) {
    return runCommand(quoted(VANTOREL_OPENEXR_PIXEL_READER) + " " + quoted(file) + " " + xyPairs);
}

} // namespace vantorel::exr_test
