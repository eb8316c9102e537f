// The hosting class on the built module: each kind of call on the paths a host takes, and each
// failure coming back as a value that names what went wrong.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "stand_in_host/camera_module_host.h"
#include "stand_in_host/camera_module_names.h"

namespace vantorel::standin {
namespace {

// Opening failures become an exception carrying their detail, so the fixture member below, whose
// initialiser cannot use ASSERT, still fails with a readable reason.
CameraModuleHost openBuiltModule(std::string_view serverName = kCameraServerName) {
    auto opened = CameraModuleHost::open(VANTOREL_MODULE_FILE, serverName);
    if (!opened) {
        throw std::runtime_error(opened.failure().detail);
    }
    return std::move(opened.value());
}

class CameraModuleHostTest : public ::testing::Test {
protected:
    // Activation must come before create; the test below shows create fails with NotActivated
    // without it.
    void SetUp() override {
        ASSERT_TRUE(modules.activate().ok());
        auto created = modules.create(camera);
        ASSERT_TRUE(created.ok()) << created.failure().detail;
        instance = created.value();
    }

    // Members are initialised in declaration order, so modules exists before camera calls
    // modules.host(); reordering these lines would use it before it is built.
    CameraModuleHost modules = openBuiltModule();
    ItemHandle camera = modules.host().addCamera("Camera");
    void* instance = nullptr;
};

TEST_F(CameraModuleHostTest, FramesRaysAndPreviewGoThroughTheActivatedRecord) {
    ASSERT_TRUE(modules.newFrame(instance, camera, 0).ok());
    CameraRay ray{};
    EXPECT_EQ(modules.evaluate(instance, 0.0, 0.0, 0.0, 0.0, 0.5, &ray), 1);
    const RaySource rays = modules.raySource(instance);
    // The ray source holds the same evaluate function as the activated handler record, so both
    // paths reach one implementation and must give the same ray.
    EXPECT_EQ(rays.evaluate, modules.handler().evaluate);
    CameraRay again{};
    EXPECT_EQ(rays(0.0, 0.0, 0.0, 0.0, 0.5, &again), 1);
    EXPECT_EQ(again.direction[2], ray.direction[2]);

    auto matrix = modules.preview(instance, 0.0, 0.0, camera);
    ASSERT_TRUE(matrix.ok());
    EXPECT_EQ(matrix.value().m[11], -1.0);
    EXPECT_EQ(modules.describe(instance).value(), kCameraDescription);
    EXPECT_EQ(modules.flags(instance).value(), 1);
}

TEST_F(CameraModuleHostTest, RefusalsCarryTheModulesText) {
    FrameInfo frame = modules.host().frameInfo(0);
    // A negative motion-step count is written into an otherwise ordinary frame so that the module
    // refuses newFrame.
    frame.motionSteps = -1;
    const CameraAccess access = modules.host().cameraAccess(camera);
    auto refused = modules.newFrame(instance, &frame, &access);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().error, CallError::Refused);
    // The module's own words come back unchanged in moduleText, and detail must also contain them.
    EXPECT_EQ(refused.failure().moduleText, "Motion steps can't be negative");
    EXPECT_NE(refused.failure().detail.find("Motion steps can't be negative"), std::string::npos);
}

TEST_F(CameraModuleHostTest, PanelIsTheOneTheModuleBuiltAndItsCallbacksReachTheInstance) {
    auto panel = modules.openPanel(instance);
    ASSERT_TRUE(panel.ok()) << panel.failure().detail;
    // latestPanel must be the very panel openPanel returned.
    EXPECT_EQ(modules.latestPanel(), panel.value());
    EXPECT_FALSE(panel.value()->controls.empty());
    EXPECT_FALSE(panel.value()->hintLists.empty());

    EXPECT_EQ(modules.panelSetNumber(instance, kDistortionField, 0.25).value(), 1);
    auto line = modules.panelGet(instance, kFocalLengthLineField);
    ASSERT_TRUE(line.ok());
    EXPECT_NE(line.value(), nullptr);
    // A field number the module does not answer with a value still succeeds, but carries a null
    // result instead of a failure.
    EXPECT_EQ(modules.panelGet(instance, 0x8007).value(), nullptr);
}

TEST_F(CameraModuleHostTest, SavedStateLoadsIntoAnotherInstanceInEitherEncoding) {
    ASSERT_TRUE(modules.openPanel(instance).ok());
    // One field is changed before saving, so the saved state carries a changed value.
    ASSERT_EQ(modules.panelSetNumber(instance, kVignettingField, 0.5).value(), 1);
    const ItemHandle other = modules.host().addCamera("Other");
    void* copy = modules.create(other).value();
    for (int encoding : {STATE_ENCODING_BINARY, STATE_ENCODING_TEXT}) {
        auto saved = modules.save(instance, encoding);
        ASSERT_TRUE(saved.ok()) << encoding;
        ASSERT_TRUE(modules.load(copy, saved.value(), encoding).ok()) << encoding;
        // Saving the loaded copy must give the same bytes as the original save, in both the binary
        // and the text encoding.
        EXPECT_EQ(modules.save(copy, encoding).value(), saved.value()) << encoding;

        // A reader that hands over one value per call reads the same state.
        StateStream stream(encoding);
        stream.setBytes(saved.value());
        StreamReader oneAtATime(stream);
        // At most one value per call makes the module's load ask for the state piece by piece.
        oneAtATime.deliverAtMost(1);
        EXPECT_TRUE(modules.load(copy, oneAtATime).ok()) << encoding;
    }
    EXPECT_TRUE(modules.copy(copy, instance).ok());
}

struct BadStateCase {
    const char* what;
    std::string text;
    CallError error;
    std::string detail;
};

TEST_F(CameraModuleHostTest, BadStoredTextIsNamedBeforeOrAfterTheModuleReadsIt) {
    // A state saved from this instance, loaded correctly, serves as the valid start of the
    // left-over case.
    const std::string sound = modules.save(instance, STATE_ENCODING_TEXT).value();
    // UnreadableState covers text that fails before the module reads it and names the line;
    // Refused covers text the module reads and rejects; StateLeftOver covers data still remaining
    // after one complete state.
    const std::vector<BadStateCase> cases = {
        {"word that is no number", "17224 0 2\n0 0 0\nnot-a-number\n", CallError::UnreadableState,
         "line 3: \"not-a-number\" is not a number"},
        {"number with a tail", "1.5x", CallError::UnreadableState,
         "line 1: \"1.5x\" is not a number"},
        {"state the module refuses", "17224 5 0\n", CallError::Refused,
         "the camera could not load this state"},
        {"more than one state", sound + "1 2 3\n", CallError::StateLeftOver,
         "more data than one camera's state"},
    };
    for (const BadStateCase& c : cases) {
        auto loaded = modules.load(instance, c.text, STATE_ENCODING_TEXT);
        ASSERT_FALSE(loaded.ok()) << c.what;
        EXPECT_EQ(loaded.failure().error, c.error) << c.what;
        // Only the start of the detail is compared, so text added after it does not fail the
        // check.
        EXPECT_EQ(loaded.failure().detail.substr(0, c.detail.size()), c.detail) << c.what;
    }
}

TEST(CameraModuleHost, CallsBeforeActivationAndRefusedActivationsAreFailures) {
    CameraModuleHost modules = openBuiltModule();
    const ItemHandle camera = modules.host().addCamera("Camera");
    EXPECT_EQ(modules.create(camera).failure().error, CallError::NotActivated);
    // With no activation, evaluate reports failure as 0 and returns without using the null
    // instance or ray.
    EXPECT_EQ(modules.evaluate(nullptr, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(modules.save(nullptr, STATE_ENCODING_TEXT).failure().error, CallError::NotActivated);

    modules.host().setServiceAvailable(CHANNEL_SERVICE_NAME, false);
    auto refused = modules.activate();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().error, CallError::ActivationRefused);
    EXPECT_NE(refused.failure().detail.find("a service is missing"), std::string::npos);
    // A refused activation leaves the host not activated.
    EXPECT_FALSE(modules.activated());

    modules.host().setServiceAvailable(CHANNEL_SERVICE_NAME, true);
    EXPECT_EQ(modules.activateHandler(3).value(), ACTIVATE_BAD_VERSION);
    // Once the service is available again, activation succeeds, so an earlier refusal does not
    // stop a later try.
    EXPECT_TRUE(modules.activate().ok());
    EXPECT_TRUE(modules.activated());
}

TEST(CameraModuleHost, ServersAreFoundByClassOrByTheGivenName) {
    CameraModuleHost anyName = openBuiltModule("");
    // With an empty name the handler server is still found, through the interface class, and it is
    // the one with the camera server's name.
    EXPECT_STREQ(anyName.handlerServer().value()->serverName, kCameraServerName);
    EXPECT_STREQ(anyName.interfaceServer().value()->className, CAMERA_INTERFACE_CLASS);

    CameraModuleHost otherName = openBuiltModule("Elsewhere");
    // Opening under an unknown server name succeeds; the missing server is only reported at
    // activation, and its detail names the server that was asked for.
    auto missing = otherName.activate();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().error, CallError::ServerNotFound);
    EXPECT_NE(missing.failure().detail.find("Elsewhere"), std::string::npos);
}

TEST(CameraModuleHost, ACallersGuardedRecordTakesTheActivation) {
    CameraModuleHost modules = openBuiltModule();
    InstanceFuncs functions{};
    CameraHandlerRecord record{&functions, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The caller's record is given before activation, and activation fills in its function table,
    // as the non-null create shows.
    modules.useHandlerRecord(record);
    ASSERT_TRUE(modules.activate().ok());
    EXPECT_NE(functions.create, nullptr);
    // handler() returns the caller's record itself, compared by address.
    EXPECT_EQ(&modules.handler(), &record);
    auto instance = modules.create(modules.host().addCamera("Camera"));
    ASSERT_TRUE(instance.ok());
    modules.destroy(instance.value());
}

TEST(CameraModuleHost, AModuleFileThatCannotBeUsedSaysWhy) {
    auto opened = CameraModuleHost::open("no/such/Vantorel.p");
    ASSERT_FALSE(opened.ok());
    // Opening fails with ModuleError rather than a CallError, which makes the missing file its own
    // kind of failure.
    EXPECT_EQ(opened.failure().error, ModuleError::FileMissing);
}

} // namespace
} // namespace vantorel::standin
