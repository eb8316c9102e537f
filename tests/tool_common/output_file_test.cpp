// Writing files without destroying anything: what is replaced, what is written through, and the
// reason given for every failure.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/output_file.h"
#include "tools/common/signals.h"

namespace vantorel::tools {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder, named after the test, so tests leave nothing for one
// another. The helpers list the folder and turn a thrown runtime_error into its message.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vantorel-files-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const std::string& name) const { return folder_ / name; }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            result.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no set order, so the names are sorted before they are compared.
        std::sort(result.begin(), result.end());
        return result;
    }

    std::string failure(const std::function<void()>& action) const {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // An action that throws nothing gives this text, which no expected message matches.
        return "no failure";
    }

    fs::path folder_;
};

TEST_F(Files, ARegularFileIsReplacedWholeAndKeepsItsPermissions) {
    writeWholeFile(file("a.png"), "old");
    fs::permissions(file("a.png"), fs::perms(0640));
    writeWholeFile(file("a.png"), "new contents");
    EXPECT_EQ(readWholeFile(file("a.png")), "new contents");
    EXPECT_EQ(fs::status(file("a.png")).permissions(), fs::perms(0640));
    // Only one name remains, so no temporary file was left beside the target.
    EXPECT_EQ(names(), std::vector<std::string>{"a.png"});
}

TEST_F(Files, ASymbolicLinkStaysAndTheFileItLeadsToIsReplaced) {
    fs::create_directories(file("real"));
    writeWholeFile(file("real/a.png"), "old");
    fs::create_symlink("real/a.png", file("link.png"));
    // Writing through the link replaces real/a.png and leaves link.png a link with the same
    // target.
    writeWholeFile(file("link.png"), "new");
    EXPECT_TRUE(fs::is_symlink(file("link.png")));
    EXPECT_EQ(fs::read_symlink(file("link.png")), "real/a.png");
    EXPECT_EQ(readWholeFile(file("real/a.png")), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"link.png", "real"}));
}

TEST_F(Files, DevicesAndFifosAreWrittenThroughNeverReplaced) {
    // Writing to a character device must not swap it for a regular file; it is still a device
    // afterwards.
    writeWholeFile("/dev/null", "picture");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    fs::create_symlink("/dev/null", file("null-link"));
    writeWholeFile(file("null-link"), "picture");
    EXPECT_TRUE(fs::is_symlink(file("null-link")));
    fs::remove(file("null-link"));

    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader starts on its own
    // thread before the write.
    std::thread reader([&] { received = readWholeFile(file("pipe")); });
    writeWholeFile(file("pipe"), "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(file("pipe")));
    // The FIFO is still the only entry, so no partial file was made beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

TEST_F(Files, EveryFailureNamesThePathAndTheReason) {
    writeWholeFile(file("plain"), "x");
    fs::create_symlink("missing.png", file("dangling.png"));
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size; copying one byte less keeps the zeroed last byte as the
    // terminator.
    std::strncpy(address.sun_path, file("socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string f = folder_.string();
    // A single name of 256 bytes is refused by the file system as too long.
    const std::string longName(256, 'n');
    struct Case {
        fs::path path;
        std::string message;
    };
    for (const Case& c : {
             Case{file("no/such/a.png"), "cannot write " + f + "/no/such/a.png: folder " + f +
                                             "/no/such: No such file or directory"},
             Case{file("plain/a.png"),
                  "cannot write " + f + "/plain/a.png: " + f + "/plain is a file, not a folder"},
             Case{file("plain/deeper/a.png"), "cannot write " + f + "/plain/deeper/a.png: " + f +
                                                  "/plain is a file, not a folder"},
             Case{file(longName), "cannot write " + f + "/" + longName + ": File name too long"},
             Case{"/proc/a.png", "cannot write /proc/a.png: the folder /proc takes no new files"},
             Case{file("socket"), "cannot write " + f + "/socket: it is a socket, not a file"},
             Case{folder_, "cannot write " + f + ": Is a directory"},
             Case{file("dangling.png"), "cannot write " + f +
                                            "/dangling.png: it is a symbolic link to a missing "
                                            "file (No such file or directory)"},
         }) {
        // checkWritable and writeWholeFile must give the same message for every case, so a check
        // made before any work foretells the failure the write would meet.
        EXPECT_EQ(failure([&] { checkWritable(c.path); }), c.message);
        EXPECT_EQ(failure([&] { writeWholeFile(c.path, "x"); }), c.message);
    }
    close(socketFd);
    // No failed case created anything: the missing folders were not made, and neither was the
    // dangling link's target.
    EXPECT_FALSE(fs::exists(file("no")));
    EXPECT_FALSE(fs::exists(file("missing.png")));
    EXPECT_EQ(failure([&] { readWholeFile(file("none.json")); }),
              "cannot read " + f + "/none.json: No such file or directory");
    EXPECT_EQ(failure([&] { readWholeFile(folder_); }),
              "cannot read " + f + ": it is a folder, not a file");
}

TEST_F(Files, AFolderThatTakesNoFilesIsFoundBeforeWriting) {
    fs::create_directories(file("locked"));
    fs::permissions(file("locked"), fs::perms(0555));
    // A user who can still write to a 0555 folder, such as root, cannot show the refusal, so the
    // mode is restored and the test is skipped.
    if (access(file("locked").c_str(), W_OK) == 0) {
        fs::permissions(file("locked"), fs::perms(0755));
        GTEST_SKIP() << "permissions do not bind this user";
    }
    EXPECT_EQ(failure([&] { checkWritable(file("locked/a.png")); }),
              "cannot write " + file("locked/a.png").string() + ": folder " +
                  file("locked").string() + ": Permission denied");
    // Restoring write permission lets TearDown remove the folder.
    fs::permissions(file("locked"), fs::perms(0755));
}

TEST_F(Files, AFullDiskIsNamedAndLeavesNothing) {
    // Every write to /dev/full fails with ENOSPC.
    EXPECT_EQ(failure([&] { writeWholeFile("/dev/full", "picture"); }),
              "cannot write /dev/full: No space left on device");
    fs::create_directories(file("small"));
    // Mounting a 64 KiB tmpfs needs privileges; without them the rest of the test is skipped.
    if (mount("tmpfs", file("small").c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no file system small enough to fill: " << std::strerror(errno);
    }
    EXPECT_EQ(failure([&] { writeWholeFile(file("small/a.exr"), std::string(1 << 20, 'x')); }),
              "cannot write " + file("small/a.exr").string() + ": No space left on device");
    // A 1 MiB write cannot fit in 64 KiB; the folder is still empty afterwards, so the partial
    // file was removed.
    EXPECT_TRUE(fs::is_empty(file("small")));
    umount(file("small").c_str());
}

TEST_F(Files, ALongNameGetsAPartialFileThatFitsBesideIt) {
    // A 255-byte name leaves no room to add to it, yet the write succeeds and only the target
    // remains, so the partial file was given a name that fits.
    const std::string longest(255, 'n');
    writeWholeFile(file(longest), "whole");
    EXPECT_EQ(readWholeFile(file(longest)), "whole");
    EXPECT_EQ(names(), std::vector<std::string>{longest});
}

TEST_F(Files, ASignalDuringAWriteRemovesThePartialFileAndSaysSo) {
    writeWholeFile(file("a.png"), "old");
    const struct {
        int signal;
        const char* said;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        // EXPECT_EXIT runs the block in a child process. The raised signal must end it with status
        // 128 plus the signal number and the message on stderr, after the partial file is removed.
        EXPECT_EXIT(
            {
                cleanUpOnTerminatingSignals("writer");
                setProgressLineOpen(true);
                ReplacementFile partial(file("a.png"));
                partial.write("half a pic");
                std::raise(c.signal);
            },
            ::testing::ExitedWithCode(128 + c.signal),
            std::string("^\nwriter: interrupted by ") + c.said + "\n$");
        // For each of the three signals, the parent finds the old file untouched and no partial
        // file left.
        EXPECT_EQ(names(), std::vector<std::string>{"a.png"});
        EXPECT_EQ(readWholeFile(file("a.png")), "old");
    }
}

} // namespace
} // namespace vantorel::tools
