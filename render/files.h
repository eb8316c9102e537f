// Reading and writing whole files. Writing never replaces anything but a regular file: a device
// or a FIFO is written through, a symbolic link keeps pointing where it did.
#pragma once

#include <filesystem>
#include <string>

namespace vantorel::render {

// The name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

// Throws std::runtime_error naming the path and the reason unless path is a file that can be
// opened for reading (a folder is refused as a folder).
void requireReadableFile(const std::filesystem::path& path);

// Throws as requireReadableFile when the file cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// Throws std::runtime_error naming the path and the reason unless writeWholeFile could write
// path now: its folder exists and takes new files, and path is not a folder, a socket or a
// symbolic link to nothing. Leaves nothing behind.
void checkWritable(const std::filesystem::path& path);

// Writes bytes to path. A regular file, new or not, appears whole or not at all: it is written
// beside its final name and renamed into place; behind a symbolic link, the file the link points
// to is replaced and the link kept. A device or a FIFO is written through; "-" is standard
// output. Creates no folder. Throws std::runtime_error naming the path and the reason.
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// A regular file being replaced: the new contents go to a new file beside target, which
// commit renames into place. Until then a terminating signal (see removePartialFileOnSignals)
// or the destructor removes it. One at a time.
class ReplacementFile {
public:
    // Throws std::runtime_error naming target's folder and the reason when it takes no file.
    explicit ReplacementFile(const std::filesystem::path& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return fd_; }
    // Each returns 0 or the error number.
    int write(const std::string& bytes);
    int commit();
    void discard();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

// From now on SIGINT and SIGTERM remove the file writeWholeFile is writing, if any, and end the
// program with status 128 + the signal's number (130, 143).
void removePartialFileOnSignals();

} // namespace vantorel::render
