/*
 * Reads a file whole into a string, and writes one whole through a sibling file named path plus
 * ".partial", which is renamed over path only once every byte was written and flushed; on any
 * failure the partial file is removed and a std::runtime_error names the path.
 */
#include "tools/stmap/map_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantorel::stmap {

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (!file || !(bytes << file.rdbuf())) {
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    return bytes.str();
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path partial = path;
    partial += ".partial";
    bool written = false;
    {
        // The stream is closed at the end of this block, before the rename, so all its bytes have
        // left it by then.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        written = file && file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) &&
                  file.flush();
    }
    std::error_code error;
    if (written) {
        std::filesystem::rename(partial, path, error);
    }
    if (!written || error) {
        const std::string reason = error ? error.message() : "the disk took not all of it";
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("cannot write " + path.string() + ": " + reason);
    }
}

} // namespace vantorel::stmap
