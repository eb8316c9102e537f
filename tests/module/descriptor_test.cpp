/*
 * Checks what a host sees of the loaded module before any camera work: the descriptor words and
 * start-up token, the two server records with their shared tag list, and that closing the module
 * makes no host calls. Every test runs on a freshly hosted module from the LoadedModuleTest
 * fixture.
 */
#include "loaded_module_fixture.h"

namespace vantorel::module_test {
namespace {

using DescriptorTest = LoadedModuleTest;

// The start-up token is checked twice: once as recorded when the module was opened, and once by
// calling startup again directly. Both must give 4.
TEST_F(DescriptorTest, NamesTheInterfaceGenerationAndStartsWithTokenFour) {
    const ModuleDescriptor& descriptor = modules.module().descriptor();
    EXPECT_EQ(descriptor.synchronisation, 0x04121994u);
    EXPECT_EQ(descriptor.systemVersion, 3u);
    EXPECT_EQ(descriptor.machineCode, 0x300u);
    ASSERT_NE(descriptor.shutdown, nullptr);
    EXPECT_EQ(modules.module().startupToken(), reinterpret_cast<void*>(std::uintptr_t{4}));
    EXPECT_EQ(descriptor.startup(), reinterpret_cast<void*>(std::uintptr_t{4}));
}

TEST_F(DescriptorTest, OffersBothServersUnderOneNameWithOneSharedTagList) {
    // The handler record comes before the interface record, and the indexed checks below depend on
    // that order.
    const auto servers = modules.module().servers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_STREQ(servers[0]->className, "CameraHandler");
    EXPECT_STREQ(servers[1]->className, "CameraInterface");
    for (const ServerRecord* server : servers) {
        EXPECT_STREQ(server->serverName, standin::kCameraServerName) << server->className;
        EXPECT_NE(server->activate, nullptr) << server->className;
        const auto tags = standin::LoadedModule::tags(*server);
        ASSERT_EQ(tags.size(), 1u) << server->className;
        EXPECT_STREQ(tags[0]->text, "Vantorel 0.1.5");
        EXPECT_EQ(tags[0]->tag, 0u);
    }
    // This compares pointers, so both servers must point at one tag list, not at two equal copies.
    EXPECT_EQ(servers[0]->tags, servers[1]->tags);
    // The two servers share a name but must each have their own activate function.
    EXPECT_NE(servers[0]->activate, servers[1]->activate);
}

TEST_F(DescriptorTest, ShuttingDownAsksNothingOfTheHost) {
    // Creating and destroying an instance first means close runs on a module that has been used.
    // Clearing the log afterwards leaves only the calls that close makes.
    ASSERT_EQ(activateHandler(), ACTIVATE_OK);
    destroyInstance(createInstance(camera));
    host.log().clear();

    modules.close();

    EXPECT_TRUE(host.log().calls().empty());
    EXPECT_TRUE(host.log().faults().empty());
}

} // namespace
} // namespace vantorel::module_test
