/*
 * Drives camera instances through the handler's instance functions: creation, destruction, copy,
 * description and flags, and what happens when the host fails to create channels. SetUp activates
 * the handler and clears the log, so each call list starts at the first instance operation. Host
 * calls are compared as text with channel serials stripped, so channels read by name.
 */
#include "loaded_module_fixture.h"
#include "stand_in_host/state_stream.h"

namespace vantorel::module_test {
namespace {

class InstanceTest : public LoadedModuleTest {
protected:
    void SetUp() override {
        LoadedModuleTest::SetUp();
        // An ASSERT in SetUp ends the test if activation fails, before any instance call is tried.
        ASSERT_EQ(activateHandler(), ACTIVATE_OK);
        // Clearing here keeps the activation's own lookups out of the expected call lists.
        host.log().clear();
    }
};

TEST_F(InstanceTest, CreationAsksTimeThenCameraThenMakesTheFiveChannelsInOrder) {
    // Zoom keys 1 at time 0 and 5 at time 4, read at time 2, give 3. That is the value the new
    // ZoomFactor channel is seeded with in the expected calls.
    host.item(camera).zoomFactor.setKey(0.0, 1.0);
    host.item(camera).zoomFactor.setKey(4.0, 5.0);
    host.setTime(2.0, 48);

    createInstance(camera);

    // Order is the time lookup, then the camera lookup, the camera's zoom read, and the item's
    // channel group. Then each of the five channels gets create, setup and setValue in turn. Only
    // ZoomFactor is created with kind 16.
    EXPECT_EQ(callsAsText(host.log()), (std::vector<std::string>{
                                           "global lookup LW Time Info mode=0",
                                           "global lookup LW Camera Info 5 mode=0",
                                           "LW Camera Info 5 zoomFactor Camera t=2",
                                           "LW Item Info 4 channelGroup Camera",
                                           "LWVParmFuncs 2 create kind=16 flags=-1",
                                           "LWVParmFuncs 2 setup name=ZoomFactor group=Camera",
                                           "LWVParmFuncs 2 setValue ZoomFactor value=3",
                                           "LWVParmFuncs 2 create kind=32 flags=-1",
                                           "LWVParmFuncs 2 setup name=HShift group=Camera",
                                           "LWVParmFuncs 2 setValue HShift value=0",
                                           "LWVParmFuncs 2 create kind=32 flags=-1",
                                           "LWVParmFuncs 2 setup name=VShift group=Camera",
                                           "LWVParmFuncs 2 setValue VShift value=0",
                                           "LWVParmFuncs 2 create kind=32 flags=-1",
                                           "LWVParmFuncs 2 setup name=Distortion group=Camera",
                                           "LWVParmFuncs 2 setValue Distortion value=0",
                                           "LWVParmFuncs 2 create kind=32 flags=-1",
                                           "LWVParmFuncs 2 setup name=Vignetting group=Camera",
                                           "LWVParmFuncs 2 setValue Vignetting value=0",
                                       }));
    EXPECT_TRUE(host.log().faults().empty());
}

TEST_F(InstanceTest, WithoutCameraInformationANewCameraZoomsAt2_6217) {
    // With the camera service unavailable, the camera's own zoom cannot be read. Both the
    // ZoomFactor channel and the cache must then hold 2.6217, and the other four values 0.
    host.setServiceAvailable("LW Camera Info 5", false);

    void* instance = createInstance(camera);

    // Exact equality on a double is intended: the fallback value must pass through to the channel
    // unchanged.
    EXPECT_EQ(channel(camera, "ZoomFactor").valueAt(0.0), 2.6217);
    EXPECT_EQ(cachedValues(instance), (CachedValues{2.6217, 0.0, 0.0, 0.0, 0.0}));
}

TEST_F(InstanceTest, DestructionReleasesTheFiveChannelsInOrder) {
    void* instance = createInstance(camera);
    host.log().clear();

    // Channels are destroyed in the same order they were created. A channel count of zero then
    // shows that none is left behind in the host.
    destroyInstance(instance);

    EXPECT_EQ(callsAsText(host.log()),
              (std::vector<std::string>{
                  "LWVParmFuncs 2 destroy ZoomFactor", "LWVParmFuncs 2 destroy HShift",
                  "LWVParmFuncs 2 destroy VShift", "LWVParmFuncs 2 destroy Distortion",
                  "LWVParmFuncs 2 destroy Vignetting"}));
    EXPECT_EQ(host.channelCount(), 0u);
    EXPECT_TRUE(host.log().faults().empty());
}

TEST_F(InstanceTest, CopyTakesOverTheSourcesAnimationButNotItsCachedValues) {
    // The destination camera starts at zoom 1.5 and the source gets keys and values set directly
    // on its channels after creation, so the two animations differ before the copy.
    ItemHandle otherCamera = host.addCamera("Other");
    host.item(otherCamera).zoomFactor.setValue(1.5);
    void* source = createInstance(camera);
    void* destination = createInstance(otherCamera);
    channel(camera, "ZoomFactor").setKey(0.0, 2.0);
    channel(camera, "ZoomFactor").setKey(1.0, 6.0);
    channel(camera, "HShift").setValue(0.25);
    channel(camera, "Vignetting").setKey(0.5, 0.75);
    // Snapshot taken before copy, so the last check can show the copy left the destination's
    // cached values alone.
    const CachedValues destinationValues = cachedValues(destination);
    host.log().clear();

    // A null result means the copy reported no error.
    EXPECT_EQ(instanceFuncs.copy(destination, source), nullptr);

    // animationText compares static values and keys exactly to the bit, so any rounding in the
    // copy would show here.
    for (const std::string name : kChannelNames) {
        EXPECT_EQ(animationText(channel(otherCamera, name)), animationText(channel(camera, name)))
            << name;
    }
    // Exactly one channel copy per parameter, in channel order, each from the source channel of
    // the same name.
    EXPECT_EQ(callsAsText(host.log()),
              (std::vector<std::string>{"LWVParmFuncs 2 copy ZoomFactor <- ZoomFactor",
                                        "LWVParmFuncs 2 copy HShift <- HShift",
                                        "LWVParmFuncs 2 copy VShift <- VShift",
                                        "LWVParmFuncs 2 copy Distortion <- Distortion",
                                        "LWVParmFuncs 2 copy Vignetting <- Vignetting"}));
    EXPECT_EQ(cachedValues(destination), destinationValues);
}

TEST_F(InstanceTest, EveryCameraDescribesItselfAlikeAndHasFlagsOne) {
    ItemHandle otherCamera = host.addCamera("Other");
    // The other camera's zoom of 9 shows that the description and flags do not depend on the
    // camera's values.
    host.item(otherCamera).zoomFactor.setValue(9.0);
    for (void* instance : {createInstance(camera), createInstance(otherCamera)}) {
        EXPECT_STREQ(instanceFuncs.describe(instance), standin::kCameraDescription);
        EXPECT_EQ(handler.flags(instance), 1);
    }
}

// Channels the host could not create are absent; no later operation may hand them to the host.
TEST_F(InstanceTest, ChannelsTheHostCouldNotCreateAreLeftOutOfEveryOperation) {
    // The first two channel creations succeed and every later one fails. The first instance gets
    // ZoomFactor and HShift; the second instance gets none.
    host.failChannelCreation(standin::FailAfter{2});
    void* instance = createInstance(camera);
    void* other = createInstance(host.addCamera("Other"));
    // Failures stop after creation, so the later operations run against a host that works and only
    // the missing channels are tested.
    host.clearFailures();
    // Two channels exist, both belonging to the first instance.
    EXPECT_EQ(host.channelCount(), 2u);

    EXPECT_EQ(newFrame(instance, camera), nullptr);
    ProjectionMatrix matrix{};
    const CameraAccess access = host.cameraAccess(camera);
    // Preview still reports 1 even though three of the instance's channels are missing.
    EXPECT_EQ(handler.preview(instance, 0.0, 0.0, &matrix, &access), 1);
    standin::StateStream stream;
    // The instance is saved into a stream and then loaded back from that same stream.
    const SaveState saveState = stream.saveState();
    EXPECT_EQ(instanceFuncs.save(instance, &saveState), nullptr);
    standin::StreamReader reader(stream);
    const LoadState loadState = reader.loadState();
    EXPECT_EQ(instanceFuncs.load(instance, &loadState), nullptr);
    // The other instance has no channels, so this copy must make no channel calls at all.
    EXPECT_EQ(instanceFuncs.copy(other, instance), nullptr);
    destroyInstance(instance);

    // Trace: create, setup and setValue twice for the two channels that were made; three failed
    // creates for the first instance and five for the second. Then two getValue calls each from
    // newFrame and preview, and two each of save, load and destroy. Nothing touches an absent
    // channel.
    EXPECT_EQ(host.log().operationsOf("LWVParmFuncs 2"),
              (std::vector<std::string>{"create",   "setup",    "setValue", "create", "setup",
                                        "setValue", "create",   "create",   "create", "create",
                                        "create",   "create",   "create",   "create", "getValue",
                                        "getValue", "getValue", "getValue", "save",   "save",
                                        "load",     "load",     "destroy",  "destroy"}));
    // No faults means the host never received a handle it had not created.
    EXPECT_TRUE(host.log().faults().empty());
}

} // namespace
} // namespace vantorel::module_test
