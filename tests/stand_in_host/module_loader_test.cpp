/*
 * Tests that LoadedModule opens module files and linked descriptors, refusing each bad input with
 * its own ModuleError and a detail that names the file, and that an opened module lists its
 * servers and tags. A server found by class and name is activated with a caller's version and
 * reaches the StandInHost's services, so host settings made before activate are what the module
 * sees. Closing is checked to call the module's shutdown exactly once with the token its start-up
 * returned, even when close is called twice, for both a file-loaded module and one linked into the
 * program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stand_in_host/module_loader.h"
#include "stand_in_host/stand_in_host.h"

namespace vantorel::standin {
namespace {

// The version the fixture's handler accepts; activating with one more than this is refused with
// ACTIVATE_BAD_VERSION.
constexpr int kFixtureVersion = 7;

// Writes a readable file that is not a library into the test's temporary directory, so open gets
// past the existence check and fails at loading; the temporary ofstream is flushed and closed at
// the end of its statement, before the path is returned.
std::filesystem::path writeTextFile() {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "not_a_module.p";
    std::ofstream(file) << "This is a text file, not a module.\n";
    return file;
}

// One refused input: a label for failure messages, the path handed to open and the error expected
// back.
struct BadFileCase {
    const char* what;
    std::filesystem::path file;
    ModuleError error;
};

TEST(ModuleLoader, RefusesEachBadFileWithItsOwnReason) {
    StandInHost host;
    // The cases run from a path that does not exist, through loading, descriptor lookup, the
    // synchronisation and version checks, to a start-up that returns no token; a directory counts
    // as missing like an absent path.
    const std::vector<BadFileCase> cases = {
        {"missing file", std::filesystem::path(::testing::TempDir()) / "no_such_module.p",
         ModuleError::FileMissing},
        {"directory", std::filesystem::path(::testing::TempDir()), ModuleError::FileMissing},
        {"text file", writeTextFile(), ModuleError::NotLoadable},
        {"library without descriptor", FIXTURE_MISNAMED_DESCRIPTOR, ModuleError::NoDescriptor},
        {"wrong synchronisation word", FIXTURE_WRONG_SYNCHRONISATION,
         ModuleError::WrongSynchronisation},
        {"wrong system version", FIXTURE_WRONG_VERSION, ModuleError::WrongVersion},
        {"start-up without token", FIXTURE_NO_TOKEN, ModuleError::StartupFailed},
    };
    for (const BadFileCase& c : cases) {
        const auto opened = LoadedModule::open(c.file);
        ASSERT_FALSE(opened.ok()) << c.what;
        EXPECT_EQ(opened.failure().error, c.error) << c.what << ": " << opened.failure().detail;
        // Every refusal must carry the offending path in its detail, so the path string is
        // searched for in it.
        EXPECT_NE(opened.failure().detail.find(c.file.string()), std::string::npos) << c.what;
    }
}

TEST(ModuleLoader, NamesTheWrongSynchronisationWord) {
    const auto opened = LoadedModule::open(FIXTURE_WRONG_SYNCHRONISATION);
    ASSERT_FALSE(opened.ok());
    // The detail must quote, in hexadecimal, the synchronisation word found in the fixture.
    EXPECT_NE(opened.failure().detail.find("0x19941204"), std::string::npos);
}

// Members are initialised in declaration order, so the host exists before the module's start-up
// runs inside open.
class SoundModule : public ::testing::Test {
protected:
    StandInHost host;
    Result<LoadedModule> opened = LoadedModule::open(FIXTURE_SOUND);
};

TEST_F(SoundModule, ListsItsServersAndTags) {
    // Google Test evaluates the streamed message only when the assertion fails, so failure() is
    // read only for a result that is not ok.
    ASSERT_TRUE(opened.ok()) << opened.failure().detail;
    const LoadedModule& module = opened.value();
    EXPECT_EQ(module.descriptor().machineCode, MODULE_MACHINE_CODE);
    const auto servers = module.servers();
    ASSERT_EQ(servers.size(), 2u);
    // Servers come back in table order: the handler first, the interface second.
    EXPECT_STREQ(servers[0]->className, CAMERA_HANDLER_CLASS);
    EXPECT_STREQ(servers[1]->className, CAMERA_INTERFACE_CLASS);
    // tags is static and reads the tag table of one server record; the interface server carries
    // exactly one tag.
    const auto tags = LoadedModule::tags(*servers[1]);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_STREQ(tags[0]->text, "Fixture 1.0");
}

TEST_F(SoundModule, FindsAServerOnlyByBothClassAndName) {
    ASSERT_TRUE(opened.ok());
    const LoadedModule& module = opened.value();
    EXPECT_TRUE(module.findServer(CAMERA_INTERFACE_CLASS, "Fixture").ok());
    // A match needs both class and name: a right class with a wrong name, a wrong class with a
    // right name, or two empty strings all give ServerNotFound.
    for (const auto& [className, name] : std::vector<std::pair<const char*, const char*>>{
             {CAMERA_HANDLER_CLASS, "Other"}, {"OtherHandler", "Fixture"}, {"", ""}}) {
        const auto found = module.findServer(className, name);
        ASSERT_FALSE(found.ok()) << className << " " << name;
        EXPECT_EQ(found.failure().error, ModuleError::ServerNotFound);
    }
}

TEST_F(SoundModule, ActivationGetsTheCallersVersionAndTheHostsLookup) {
    ASSERT_TRUE(opened.ok());
    const ServerRecord& server =
        *opened.value().findServer(CAMERA_HANDLER_CLASS, "Fixture").value();
    // Activation reports the host time it looked up through seenTime, so 1.5 here must come back
    // as 1.5.
    host.setTime(1.5, 36);
    double seenTime = 0.0;
    EXPECT_EQ(LoadedModule::activate(server, kFixtureVersion + 1, &seenTime), ACTIVATE_BAD_VERSION);
    EXPECT_EQ(LoadedModule::activate(server, kFixtureVersion, &seenTime), ACTIVATE_OK);
    EXPECT_EQ(seenTime, 1.5);
    // With the time service switched off, the same activation now fails with
    // ACTIVATE_MISSING_SERVICE, showing the service is looked up on each activation.
    host.setServiceAvailable(TIME_INFO_SERVICE_NAME, false);
    EXPECT_EQ(LoadedModule::activate(server, kFixtureVersion, &seenTime), ACTIVATE_MISSING_SERVICE);
}

TEST_F(SoundModule, ClosingShutsTheModuleDownWithItsStartupTokenOnce) {
    ASSERT_TRUE(opened.ok());
    // Moved out of the Result so that close acts on a local object the test owns.
    LoadedModule module = std::move(opened.value());
    double seenTime = 0.0;
    LoadedModule::activate(*module.findServer(CAMERA_HANDLER_CLASS, "Fixture").value(),
                           kFixtureVersion, &seenTime);
    // Captured before closing, to match the token recorded with the shutdown.
    void* token = module.startupToken();
    ASSERT_NE(token, nullptr);

    module.close();
    // The second close must do nothing more: the host records exactly one shutdown update,
    // carrying the start-up token.
    module.close();

    EXPECT_EQ(host.instanceUpdates(), (std::vector<InstanceUpdate>{{"shutdown", token}}));
}

// A module linked into the program: the same checks and start-up as a file, and no library to
// unload on closing.
int linkedShutdowns = 0;
// Returns the address of a function-local static, so every call yields the same non-null token.
void* linkedStartup() {
    static int token;
    return &token;
}
// A start-up that returns no token, which start reports as StartupFailed.
void* noToken() {
    return nullptr;
}
// Counts only shutdowns given the token linkedStartup hands out; any other token adds nothing.
void linkedShutdown(void* token) {
    linkedShutdowns += token == linkedStartup() ? 1 : 0;
}

TEST(ModuleLoader, StartsAModuleLinkedIntoTheProgramLikeALoadedOne) {
    // A server table holding nothing but its all-null terminator, so servers() comes back empty.
    const ServerRecord noServers[] = {{nullptr, nullptr, nullptr, nullptr}};
    const ModuleDescriptor sound = {MODULE_SYNCHRONISATION, MODULE_SYSTEM_VERSION,
                                    MODULE_MACHINE_CODE,    linkedStartup,
                                    linkedShutdown,         noServers};
    // Each copy differs from the good descriptor in one field, so each start fails for one reason
    // only.
    ModuleDescriptor wrongVersion = sound;
    wrongVersion.systemVersion = 2;
    ModuleDescriptor tokenless = sound;
    tokenless.startup = noToken;
    EXPECT_EQ(LoadedModule::start(&wrongVersion, "linked").failure().error,
              ModuleError::WrongVersion);
    EXPECT_EQ(LoadedModule::start(&tokenless, "linked").failure().error,
              ModuleError::StartupFailed);
    // A null descriptor gives the detail "<name>: no <descriptor symbol> symbol", with the name
    // passed to start.
    EXPECT_EQ(LoadedModule::start(nullptr, "linked").failure().detail,
              std::string("linked: no ") + MODULE_DESCRIPTOR_SYMBOL + " symbol");

    auto started = LoadedModule::start(&sound, "linked");
    ASSERT_TRUE(started.ok());
    // Closed twice after moving out of the Result, the linked module must have been shut down
    // exactly once.
    LoadedModule moved = std::move(started.value());
    EXPECT_TRUE(moved.servers().empty());
    moved.close();
    moved.close();
    EXPECT_EQ(linkedShutdowns, 1);
}

} // namespace
} // namespace vantorel::standin
