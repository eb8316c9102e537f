// Reading and writing whole files, the same way for every tool. Writing never replaces anything
// but a regular file: a device or a FIFO is written through, a symbolic link keeps pointing where
// it did. A regular file appears whole or not at all, and a terminating signal removes the part
// written so far (see signals.h).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vantorel::tools {

// The name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

// A file that cannot be read or written, with the path and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws FileError naming the path and the reason unless path is a file that can be opened for
// reading (a folder is refused as a folder).
void requireReadableFile(const std::filesystem::path& path);

// Throws as requireReadableFile when the file cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

// Throws FileError naming the path and the reason unless writeWholeFile could write path now:
// its folder exists and takes new files, and path is not a folder, a socket or a symbolic link
// to nothing. Leaves nothing behind.
void checkWritable(const std::filesystem::path& path);

// Writes bytes to path. A regular file, new or not, is written beside its final name under a
// hidden name holding the process id, and renamed into place; behind a symbolic link, the file
// the link points to is replaced and the link kept. A device or a FIFO is written through; "-"
// is standard output. Creates no folder. Throws FileError naming the path and the reason.
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// A regular file being replaced: the new contents go to a hidden file beside target, which
// commit renames into place. Until then a terminating signal or the destructor removes it. One
// at a time.
class ReplacementFile {
public:
    // Throws FileError naming target and the reason when its folder takes no file.
    explicit ReplacementFile(const std::filesystem::path& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Each throws FileError naming target and the reason, the partial file removed.
    void write(const std::string& bytes);
    void commit();

    const std::filesystem::path& partialPath() const { return path_; }

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool done_ = false;
};

} // namespace vantorel::tools
