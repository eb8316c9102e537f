/*
 * Reads and writes whole files with POSIX calls. A write first classifies its destination with
 * destinationOf: standard output and devices or FIFOs are written straight through, while a new or
 * existing regular file goes through ReplacementFile, which creates a hidden, uniquely named
 * partial file beside the target, writes it, syncs it and renames it over the target. While a
 * partial file exists its name sits in a global buffer that the SIGINT and SIGTERM handler unlinks
 * before exiting; the buffer and its flag change only with those signals blocked on the calling
 * thread. checkWritable runs the same classification and creates and removes a probe partial file,
 * so it fails the way a later write would.
 */
#include "render/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace vantorel::render {

namespace fs = std::filesystem;

namespace {

// The partial file a terminating signal removes. Changed only with those signals blocked, so
// the handler never sees a half-written name.
char gPartialPath[4096];
// Set to 1 only after the name is fully copied and cleared once the file is gone or renamed;
// volatile sig_atomic_t so the handler reads a whole value.
volatile std::sig_atomic_t gPartialArmed = 0;

// Calls only unlink and _exit, both usable inside a signal handler; _exit skips destructors and
// atexit handlers, and SIGINT (2) gives status 130.
extern "C" void onTerminatingSignal(int signal) {
    if (gPartialArmed) {
        unlink(gPartialPath);
    }
    _exit(128 + signal);
}

// Blocks SIGINT and SIGTERM for the calling thread while in scope, then restores the mask it
// found, so nested blocks end up back at the outer one's mask.
class TerminatingSignalsBlocked {
public:
    TerminatingSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~TerminatingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    TerminatingSignalsBlocked(const TerminatingSignalsBlocked&) = delete;
    TerminatingSignalsBlocked& operator=(const TerminatingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    // Messages read "cannot write out/a.png: No such file or directory".
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// Owns one descriptor, -1 meaning none; a move leaves the source at -1. The destructor ignores a
// close error, and release reports it.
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
        // write may take fewer bytes than asked, so the loop continues from where it stopped, and
        // a call cut short by a signal (EINTR) is retried.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
    // A bare name such as "shot.png" has no parent, so its folder is ".".
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    for (int attempt = 0; fd_ < 0; ++attempt) {
        // For out/shot.png in process 1234 the first try is out/.shot.png.partial-1234-0; attempt
        // rises only while O_EXCL finds the name taken.
        path_ = folderOf(target) / ("." + target.filename().string() + ".partial-" +
                                    std::to_string(getpid()) + "-" + std::to_string(attempt));
        // gPartialPath also needs room for the terminating null, so a name of 4096 bytes or more
        // is refused.
        if (path_.native().size() >= sizeof gPartialPath) {
            fail("cannot write", target, ENAMETOOLONG);
        }
        // Create and arm happen under one block, so a signal cannot arrive after the file exists
        // but before the handler knows its name.
        TerminatingSignalsBlocked blocked;
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            fail("cannot write " + target.string() + ": folder", folderOf(target), errno);
        }
        if (fd_ >= 0) {
            // The + 1 copies the terminating null the handler's unlink needs.
            std::memcpy(gPartialPath, path_.c_str(), path_.native().size() + 1);
            gPartialArmed = 1;
        }
    }
}

ReplacementFile::~ReplacementFile() {
    // Removes the partial file unless commit already renamed it.
    discard();
}

int ReplacementFile::write(const std::string& bytes) {
    return writeAll(fd_, bytes);
}

int ReplacementFile::commit() {
    // fsync comes before rename so that the name never points to contents still unwritten; a close
    // error is kept only when fsync succeeded.
    int error = fsync(fd_) == 0 ? 0 : errno;
    if (close(fd_) != 0 && error == 0) {
        error = errno;
    }
    // Cleared whatever happened, so discard will not close the descriptor a second time.
    fd_ = -1;
    TerminatingSignalsBlocked blocked;
    // Rename and disarm share one blocked section; after a failure the flag stays set and done_
    // stays false, so discard still removes the partial file.
    if (error == 0 && rename(path_.c_str(), target_.c_str()) != 0) {
        error = errno;
    }
    if (error == 0) {
        done_ = true;
        gPartialArmed = 0;
    }
    return error;
}

// Can be called more than once: done_ turns the later calls, the destructor's included, into
// no-ops.
void ReplacementFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!done_) {
        TerminatingSignalsBlocked blocked;
        unlink(path_.c_str());
        gPartialArmed = 0;
        done_ = true;
    }
}

namespace {

// stat alone cannot tell whether new files may be created, so a ReplacementFile probe is created
// and then removed when it goes out of scope.
void checkFolderTakesFiles(const fs::path& path) {
    const fs::path folder = folderOf(path);
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        fail("cannot write " + path.string() + ": folder", folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        fail("cannot write " + path.string() + ": folder", folder, ENOTDIR);
    }
    ReplacementFile probe(path);
}

void replaceRegularFile(const fs::path& target, const fs::path& named, const std::string& bytes) {
    // target is the resolved file and named is the path as given, used only in the message.
    ReplacementFile partial(target);
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
        // The new file keeps the permissions of the one it replaces.
        fchmod(partial.fd(), existing.st_mode & 07777);
    }
    int error = partial.write(bytes);
    if (error == 0) {
        error = partial.commit();
    }
    if (error != 0) {
        // Removes the partial file before throwing instead of leaving it to the destructor.
        partial.discard();
        fail("cannot write", named, error);
    }
}

void writeThrough(const fs::path& path, const std::string& bytes) {
    // No O_CREAT or O_TRUNC: the device or FIFO must already exist, and opening a FIFO for writing
    // waits until it has a reader.
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot write", path, errno);
    }
    int error = writeAll(file.get(), bytes);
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
    // fstat runs on the open descriptor, so the type checked is that of the file actually opened;
    // open succeeds on a folder, hence the explicit refusal.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail("cannot read", path, errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        fail("cannot read", path, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        throw std::runtime_error("cannot read " + path.string() + ": it is a folder, not a file");
    }
    return file;
}

enum class Destination { NewFile, RegularFile, WriteThrough, StandardOutput };

// What writing to path would do, following symbolic links; real names the file written.
Destination destinationOf(const fs::path& path, fs::path& real) {
    // real starts as path and changes only for a regular file reached through a symbolic link.
    real = path;
    if (path == kStandardOutput) {
        return Destination::StandardOutput;
    }
    struct stat link {};
    // lstat looks at the link itself, so a missing path (ENOENT) or a missing folder on it
    // (ENOTDIR) is classed as a new file.
    if (lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Destination::NewFile; // the folder's check tells what is wrong
        }
        fail("cannot write", path, errno);
    }
    struct stat status {};
    // lstat succeeded but stat, which follows links, failed: the link points to nothing.
    if (stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot write " + path.string() +
                                 ": it is a symbolic link to a missing file (" +
                                 std::strerror(errno) + ")");
    }
    if (S_ISREG(status.st_mode)) {
        // The file behind a link is replaced beside itself, so that the link stays.
        std::error_code error;
        // fs::canonical follows the whole chain of links, so the partial file is made in the final
        // file's folder and the rename replaces that file, not the link.
        real = S_ISLNK(link.st_mode) ? fs::canonical(path, error) : path;
        if (error) {
            fail("cannot write", path, error.value());
        }
        return Destination::RegularFile;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode)) {
        return Destination::WriteThrough;
    }
    // Anything else, such as a folder (EISDIR) or a socket (EINVAL), is refused.
    fail("cannot write", path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

} // namespace

void requireReadableFile(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        fail("cannot read", path, errno);
    }
    // Opening a FIFO would wait for its writer and closing it would cut the writer off.
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        // A FIFO or device is checked with access only, never opened.
        if (access(path.c_str(), R_OK) != 0) {
            fail("cannot read", path, errno);
        }
        return;
    }
    // A regular file or folder is opened and closed again; openForReading gives a folder its own
    // message.
    openForReading(path);
}

std::string readWholeFile(const fs::path& path) {
    FileDescriptor file = openForReading(path);
    std::string bytes;
    char buffer[65536];
    // Reads 64 KiB at a time until read returns 0, so an empty file gives an empty string.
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

void checkWritable(const fs::path& path) {
    fs::path real;
    switch (destinationOf(path, real)) {
    case Destination::StandardOutput:
        return;
    case Destination::WriteThrough:
        // access is used instead of open, because opening a FIFO would wait for a reader.
        if (access(real.c_str(), W_OK) != 0) {
            fail("cannot write", path, errno);
        }
        return;
    case Destination::NewFile:
    case Destination::RegularFile:
        // real is the file behind any link, so it is the link target's folder that gets probed.
        checkFolderTakesFiles(real);
        return;
    }
}

// Classifies the destination exactly as checkWritable does, so a passing check means this takes
// the same path.
void writeWholeFile(const fs::path& path, const std::string& bytes) {
    fs::path real;
    switch (destinationOf(path, real)) {
    case Destination::StandardOutput:
        if (const int error = writeAll(STDOUT_FILENO, bytes)) {
            throw std::runtime_error(std::string("cannot write to standard output: ") +
                                     std::strerror(error));
        }
        return;
    case Destination::WriteThrough:
        writeThrough(path, bytes);
        return;
    case Destination::NewFile:
    case Destination::RegularFile:
        replaceRegularFile(real, path, bytes);
        return;
    }
}

void removePartialFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    // Both signals stay blocked while the handler runs, so one handler cannot interrupt the other;
    // sigaction's results are not checked.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace vantorel::render
