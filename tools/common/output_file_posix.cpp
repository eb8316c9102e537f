/*
 * Implements output_file.h for POSIX. destinationOf sorts a path into standard output, a new or
 * regular file, or a device or FIFO, and refuses anything else; writeWholeFile and checkWritable
 * branch on that result. Regular files go through ReplacementFile: it creates a uniquely named
 * hidden partial beside the target with O_EXCL and registers it through setPartialFile so a
 * terminating signal can remove it, then fsyncs, closes and renames it over the target. Creating,
 * renaming and unlinking the partial happen under TerminatingSignalsHeld, so the registered path
 * and the disk stay in step. Errors become FileError messages made of the path and strerror.
 */
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/common/signals.h"

namespace vantorel::tools {

namespace fs = std::filesystem;

namespace {

// Builds messages such as "cannot write out/a.png: Permission denied".
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(error));
}

// Owns one descriptor and closes it on destruction. A move leaves the source at -1, so only one
// owner ever closes it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, returning 0 or the error.
    int release() {
        // The close error is returned rather than dropped, because a failed close can mean lost
        // data.
        const int result = close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// 0 when every byte was written, else the error.
int writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a short write continues from done.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

fs::path folderOf(const fs::path& path) {
    // A bare file name gets "." so that stat and pathconf have a folder to look at.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The first of path's folders that exists and is not a folder.
fs::path fileAmongFolders(const fs::path& path) {
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        struct stat status {};
        // Prefixes are checked from the start. For "out/a.png/x", "out" is a folder, and
        // "out/a.png" is a regular file, so that is returned.
        if (stat(prefix.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            return prefix;
        }
    }
    // When no prefix is a file, the whole path is named.
    return path;
}

bool isFolder(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Why target's folder takes no new file, in the user's terms where errno's are misleading.
[[noreturn]] void failFolder(const fs::path& target, int error) {
    const fs::path folder = folderOf(target);
    const std::string cannot = "cannot write " + target.string() + ": ";
    // ENOTDIR alone does not say which component is the file, so the offending component is named
    // instead.
    if (error == ENOTDIR) {
        throw FileError(cannot + fileAmongFolders(folder).string() + " is a file, not a folder");
    }
    if (error == ENAMETOOLONG) {
        throw FileError(cannot + std::strerror(error));
    }
    // ENOENT while the folder exists means the folder refuses to create files.
    if (error == ENOENT && isFolder(folder)) {
        // As in /proc: the folder is there but makes no files.
        throw FileError(cannot + "the folder " + folder.string() + " takes no new files");
    }
    // Gives messages such as "cannot write out/a.png: folder out: No such file or directory".
    fail(cannot + "folder", folder, error);
}

// The longest file name target's folder takes.
size_t longestName(const fs::path& target) {
    const long longest = pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    // When pathconf gives -1 or 0, 255 is assumed.
    return longest > 0 ? static_cast<size_t>(longest) : 255;
}

// Hidden, beside target, holding the process id; the start of target's name where the whole
// would make the name too long.
fs::path partialPathFor(const fs::path& target, int attempt) {
    // attempt changes the name when one already exists, so that the constructor can retry.
    const std::string suffix =
        ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const std::string name = target.filename().string();
    // The name is cut so that "." + part + suffix fits the limit. With 255 and ".partial-4242-0"
    // (15 characters), up to 239 characters of the name are kept.
    const size_t room = longestName(target) - suffix.size() - 1;
    return folderOf(target) / ("." + name.substr(0, room) + suffix);
}

} // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    // A name too long for the folder is refused at once, because the final rename to it would
    // fail.
    if (target.filename().string().size() > longestName(target)) {
        fail("cannot write", target, ENAMETOOLONG);
    }
    // The loop repeats only while open reports EEXIST; any other error throws through failFolder.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        path_ = partialPathFor(target, attempt);
        // Signals are held from open through setPartialFile, so a partial never exists on disk
        // unregistered.
        TerminatingSignalsHeld held;
        // O_EXCL never opens an existing file; 0666 is reduced by the umask.
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            failFolder(target, errno);
        }
        if (fd_ >= 0) {
            setPartialFile(path_);
        }
    }
    struct stat existing {};
    // A new target keeps the mode the umask gives it; a replaced target's permission bits are
    // copied. A failing fchmod is ignored.
    if (stat(target.c_str(), &existing) == 0) {
        // The new file keeps the permissions of the one it replaces.
        fchmod(fd_, existing.st_mode & 07777);
    }
}

ReplacementFile::~ReplacementFile() {
    // Without a commit, the partial is removed here.
    discard();
}

void ReplacementFile::write(const std::string& bytes) {
    // The partial is removed before the error is thrown, so a failed write leaves nothing behind.
    if (const int error = writeAll(fd_, bytes)) {
        discard();
        fail("cannot write", target_, error);
    }
}

void ReplacementFile::commit() {
    // fsync runs before rename, so the renamed file's contents are on disk. The first error is
    // kept; close's error counts only when fsync succeeded.
    int error = fsync(fd_) == 0 ? 0 : errno;
    if (close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Set to -1 so that discard does not close the descriptor a second time.
    fd_ = -1;
    // Held through the rename and clearPartialFile, so a signal sees either the registered partial
    // or the finished target.
    TerminatingSignalsHeld held;
    if (error == 0 && rename(path_.c_str(), target_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        discard();
        fail("cannot write", target_, error);
    }
    // Marks the partial as gone, so the destructor's discard does nothing to the renamed file.
    done_ = true;
    clearPartialFile();
}

void ReplacementFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    // done_ makes discard run once; after a commit it never unlinks the path the rename has
    // reused.
    if (!done_) {
        TerminatingSignalsHeld held;
        unlink(path_.c_str());
        clearPartialFile();
        done_ = true;
    }
}

namespace {

// A real partial is created and then removed, which proves the folder takes new files where
// permissions alone would not show it, as in /proc or on a read-only mount.
void checkFolderTakesFiles(const fs::path& path) {
    const fs::path folder = folderOf(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        failFolder(path, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        failFolder(path, ENOTDIR);
    }
    // The probe's destructor removes the empty partial at once.
    ReplacementFile probe(path);
}

void replaceRegularFile(const fs::path& target, const std::string& bytes) {
    ReplacementFile partial(target);
    partial.write(bytes);
    partial.commit();
}

void writeThrough(const fs::path& path, const std::string& bytes) {
    // There is no O_CREAT or O_TRUNC: only an existing device or FIFO is opened. A FIFO's open
    // waits for a reader.
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot write", path, errno);
    }
    int error = writeAll(file.get(), bytes);
    // A close error is reported only when the write itself succeeded.
    const int closeError = file.release();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        fail("cannot write", path, error);
    }
}

// Opened once, so that a FIFO is read as it is written.
FileDescriptor openForReading(const fs::path& path) {
    // fstat is done on the opened descriptor, so the check applies to what was actually opened.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot read", path, errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        fail("cannot read", path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw FileError("cannot read " + path.string() + ": it is a folder, not a file");
    }
    return file;
}

enum class Destination { NewFile, RegularFile, WriteThrough, StandardOutput };

// What writing to path would do, following symbolic links; real names the file written.
Destination destinationOf(const fs::path& path, fs::path& real) {
    real = path;
    if (path == kStandardOutput) {
        return Destination::StandardOutput;
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        // A missing file or a missing folder component counts as a new file; checkFolderTakesFiles
        // later says what is wrong.
        if (errno == ENOENT || errno == ENOTDIR) {
            return Destination::NewFile; // the folder's check tells what is wrong
        }
        fail("cannot write", path, errno);
    }
    struct stat status {};
    // lstat succeeded, so the path is a link whose target is missing.
    if (stat(path.c_str(), &status) != 0) {
        throw FileError("cannot write " + path.string() +
                        ": it is a symbolic link to a missing file (" + std::strerror(errno) + ")");
    }
    if (S_ISREG(status.st_mode)) {
        // The file behind a link is replaced beside itself, so that the link stays.
        std::error_code error;
        // canonical resolves every link, so the partial is made beside the real file and renamed
        // over it while the link stays.
        real = S_ISLNK(link.st_mode) ? fs::canonical(path, error) : path;
        if (error) {
            fail("cannot write", path, error.value());
        }
        return Destination::RegularFile;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode)) {
        return Destination::WriteThrough;
    }
    if (S_ISDIR(status.st_mode)) {
        fail("cannot write", path, EISDIR);
    }
    // Sockets and other file types are refused.
    throw FileError("cannot write " + path.string() +
                    (S_ISSOCK(status.st_mode) ? ": it is a socket, not a file"
                                              : ": it is not a file, a device or a FIFO"));
}

} // namespace

void requireReadableFile(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        fail("cannot read", path, errno);
    }
    // Opening a FIFO would wait for its writer and closing it would cut the writer off.
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // A device or FIFO is checked only with access, so it is never opened.
        if (access(path.c_str(), R_OK) != 0) {
            fail("cannot read", path, errno);
        }
        return;
    }
    // Regular files and folders are opened and closed; openForReading refuses folders.
    openForReading(path);
}

std::string readWholeFile(const fs::path& path) {
    // Reads 64 KiB chunks until read returns 0, retrying on EINTR.
    FileDescriptor file = openForReading(path);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("cannot read", path, errno);
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// Follows the same branches as writeWholeFile, so what passes here is what writing would attempt.
void checkWritable(const fs::path& path) {
    fs::path real;
    switch (destinationOf(path, real)) {
    case Destination::StandardOutput:
        return;
    case Destination::WriteThrough:
        // access tests write permission without opening, so a FIFO's reader is not waited for.
        if (access(real.c_str(), W_OK) != 0) {
            fail("cannot write", path, errno);
        }
        return;
    case Destination::NewFile:
    case Destination::RegularFile:
        // For a link, this is the folder of the file behind it that gets probed.
        checkFolderTakesFiles(real);
        return;
    }
}

void writeWholeFile(const fs::path& path, const std::string& bytes) {
    fs::path real;
    switch (destinationOf(path, real)) {
    case Destination::StandardOutput:
        // Standard output is written through its descriptor, not through stdio.
        if (const int error = writeAll(STDOUT_FILENO, bytes)) {
            throw FileError(std::string("cannot write to standard output: ") +
                            std::strerror(error));
        }
        return;
    case Destination::WriteThrough:
        // open follows links, so the original path reaches the device.
        writeThrough(path, bytes);
        return;
    case Destination::NewFile:
    case Destination::RegularFile:
        replaceRegularFile(real, bytes);
        return;
    }
}

} // namespace vantorel::tools
