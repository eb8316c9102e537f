// The Windows writer: the same promises with the C runtime's files and MoveFileEx. Links and
// devices are left to the system; standard output is switched to binary.
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "tools/common/signals.h"

namespace vantorel::tools {

namespace fs = std::filesystem;

namespace {

// Gives the same "what path: reason" form, with errno text.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(error));
}

// For Win32 error codes from GetLastError, with their text taken from the system category.
[[noreturn]] void failSystem(const std::string& what, const fs::path& path, unsigned long error) {
    throw FileError(what + " " + path.string() + ": " +
                    std::system_category().message(static_cast<int>(error)));
}

fs::path folderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// 0 when every byte was written, else the error.
int writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // _write takes an unsigned count and returns an int, so each chunk is capped at INT_MAX. A
        // 3 GiB buffer is written as INT_MAX bytes and then the rest.
        const unsigned chunk =
            static_cast<unsigned>(std::min<size_t>(bytes.size() - done, INT_MAX));
        const int n = _write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Uses the error_code overload of status, so nothing throws. A missing folder is reported as
// ENOENT; a file in its place gets its own message.
void checkFolder(const fs::path& target) {
    const fs::path folder = folderOf(target);
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) {
        fail("cannot write " + target.string() + ": folder", folder, ENOENT);
    }
    if (!fs::is_directory(status)) {
        throw FileError("cannot write " + target.string() + ": " + folder.string() +
                        " is a file, not a folder");
    }
}

// What writing to path would do: false for a regular file, new or not, true for anything that is
// written through. Throws for a folder.
bool writesThrough(const fs::path& path) {
    // A failed status counts as nonexistent, so the path is treated as a new regular file.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        fail("cannot write", path, EISDIR);
    }
    // Only an existing path that is not a regular file is written through.
    return fs::exists(status) && !fs::is_regular_file(status);
}

void writeThrough(const fs::path& path, const std::string& bytes) {
    // There is no _O_CREAT, so only existing paths are opened; _O_BINARY keeps bytes untranslated.
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        fail("cannot write", path, errno);
    }
    int error = writeAll(fd, bytes);
    if (_close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        fail("cannot write", path, error);
    }
}

} // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    // Checked first so that a missing folder is named plainly rather than through the partial's
    // error.
    checkFolder(target);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        // The name is "." + target name + ".partial-" + process id + "-" + attempt.
        path_ = folderOf(target) / ("." + target.filename().string() + ".partial-" +
                                    std::to_string(_getpid()) + "-" + std::to_string(attempt));
        TerminatingSignalsHeld held;
        fd_ = _wopen(path_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
        // EEXIST tries the next attempt number; any other error throws, naming the folder.
        if (fd_ < 0 && errno != EEXIST) {
            fail("cannot write " + target.string() + ": folder", folderOf(target), errno);
        }
        if (fd_ >= 0) {
            setPartialFile(path_);
        }
    }
}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::write(const std::string& bytes) {
    if (const int error = writeAll(fd_, bytes)) {
        discard();
        fail("cannot write", target_, error);
    }
}

void ReplacementFile::commit() {
    // _commit flushes the data to disk before the move.
    int error = _commit(fd_) == 0 ? 0 : errno;
    if (_close(fd_) != 0 && error == 0) {
        error = errno;
    }
    fd_ = -1;
    if (error != 0) {
        discard();
        fail("cannot write", target_, error);
    }
    // MOVEFILE_REPLACE_EXISTING overwrites the target; MOVEFILE_WRITE_THROUGH returns only once
    // the move is flushed.
    if (!MoveFileExW(path_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved before discard, whose calls may change the last error.
        const unsigned long moveError = GetLastError();
        discard();
        failSystem("cannot write", target_, moveError);
    }
    done_ = true;
    clearPartialFile();
}

void ReplacementFile::discard() {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    // done_ makes this run once and keeps a committed file from being deleted.
    if (!done_) {
        _wunlink(path_.c_str());
        clearPartialFile();
        done_ = true;
    }
}

void requireReadableFile(const fs::path& path) {
    std::error_code error;
    // Folders are refused with their own message before any open.
    if (fs::is_directory(path, error)) {
        throw FileError("cannot read " + path.string() + ": it is a folder, not a file");
    }
    const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        fail("cannot read", path, errno);
    }
    // The file is only opened and closed, to prove it can be read.
    _close(fd);
}

std::string readWholeFile(const fs::path& path) {
    requireReadableFile(path);
    // Opened a second time after the check; a failure between the two is still reported.
    const int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        fail("cannot read", path, errno);
    }
    std::string bytes;
    char buffer[65536];
    int n = 0;
    // Reads 64 KiB chunks until _read returns 0 at the end or -1 on an error.
    while ((n = _read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    // errno is taken before _close can change it.
    const int error = errno;
    _close(fd);
    if (n < 0) {
        fail("cannot read", path, error);
    }
    return bytes;
}

void checkWritable(const fs::path& path) {
    // Standard output and existing devices are accepted without a probe.
    if (path == kStandardOutput || writesThrough(path)) {
        return;
    }
    // Creating the probe proves the folder takes files; its destructor removes it.
    ReplacementFile probe(path);
}

void writeWholeFile(const fs::path& path, const std::string& bytes) {
    if (path == kStandardOutput) {
        // Binary mode keeps the C runtime from turning LF into CRLF in the written bytes.
        _setmode(_fileno(stdout), _O_BINARY);
        if (const int error = writeAll(_fileno(stdout), bytes)) {
            throw FileError(std::string("cannot write to standard output: ") +
                            std::strerror(error));
        }
        return;
    }
    if (writesThrough(path)) {
        writeThrough(path, bytes);
        return;
    }
    ReplacementFile partial(path);
    partial.write(bytes);
    partial.commit();
}

} // namespace vantorel::tools
