/*
 * Exercises the interface server's panel for one camera instance: its control and data tables, its
 * hint word list and notification callback, reading and writing fields, instance updates, and the
 * focal-length info line. SetUp activates the handler and creates an instance. The panel is opened
 * on the first call to panel() and kept in shown. Tests that switch to a new instance reset shown
 * so the panel is reopened for it.
 */
#include <functional>

#include "loaded_module_fixture.h"

namespace vantorel::module_test {
namespace {

// A hint argument below zero, as the word the host reads.
std::uintptr_t negative(std::intptr_t value) {
    // The cast wraps modulo the word size, so -1 becomes the all-ones word that a host reading
    // unsigned words sees.
    return static_cast<std::uintptr_t>(value);
}

class PanelTest : public LoadedModuleTest {
protected:
    void SetUp() override {
        LoadedModuleTest::SetUp();
        ASSERT_EQ(activateHandler(), ACTIVATE_OK);
        instance = createInstance(camera);
    }

    standin::Panel& panel() {
        // Opening happens once per instance; later calls reuse the same panel.
        if (!shown) {
            shown = &openPanel(instance);
        }
        return *shown;
    }

    std::string focalLengthLine() {
        const void* line = panel().get(instance, kFocalLengthLineField);
        // A null line is shown as "(none)", so a failed read gives a readable mismatch instead of
        // crashing on a null string.
        return line ? static_cast<const char*>(line) : "(none)";
    }

    void preview() {
        ProjectionMatrix matrix{};
        const CameraAccess access = host.cameraAccess(camera);
        // The result is ignored; the preview is run only so the instance records the camera's
        // film, which the info line needs.
        handler.preview(instance, 0.0, 0.0, &matrix, &access);
    }

    void* instance = nullptr;
    standin::Panel* shown = nullptr;
};

TEST_F(PanelTest, ControlAndDataTablesReadWordForWord) {
    EXPECT_EQ(panel().controls, (std::vector<standin::PanelControlEntry>{
                                    {0x8001, "Zoom Factor", "float-env"},
                                    {0x8002, "", "sInfo"},
                                    {0x8003, "Horizontal Shift", "percent-env"},
                                    {0x8004, "Vertical Shift", "percent-env"},
                                    {0x8005, "Distortion", "percent-env"},
                                    {0x8006, "Vignetting", "percent-env"},
                                }));
    // The data table repeats the ids with empty labels. The info line is typed string here, where
    // the controls table types it sInfo.
    EXPECT_EQ(panel().data, (std::vector<standin::PanelDataEntry>{
                                {0x8001, "", "float-env"},
                                {0x8002, "", "string"},
                                {0x8003, "", "percent-env"},
                                {0x8004, "", "percent-env"},
                                {0x8005, "", "percent-env"},
                                {0x8006, "", "percent-env"},
                            }));
    EXPECT_TRUE(host.log().faults().empty());
}

TEST_F(PanelTest, HintListReadsWordForWordWithTheNoOpCallbackInBothNotifications) {
    // The module's shutdown function is the same do-nothing callback.
    const auto callback = reinterpret_cast<std::uintptr_t>(modules.module().descriptor().shutdown);
    // These three words recur through the list and are named only for that.
    const std::uintptr_t group = 0x3D01FE81;
    const std::uintptr_t lower = 0x3D014002;
    const std::uintptr_t upper = 0x3D014102;
    // Layout: three zero-ended groups, each opening with group, then a zero-ended pair of
    // notification entries each followed by the callback. Then triples of a word, a field id and a
    // bound: zoom has a lower bound of 0, shifts run from -1000 to 1000, distortion from -100 to
    // 100 and vignetting from 0 to 100. The list ends with a final word, -1 and 0.
    const std::vector<std::uintptr_t> expected = {group,
                                                  0x8007,
                                                  0x8001,
                                                  0x8002,
                                                  0,
                                                  group,
                                                  0x8009,
                                                  0x8005,
                                                  0x8006,
                                                  0,
                                                  group,
                                                  0x8008,
                                                  0x8003,
                                                  0x8004,
                                                  0,
                                                  0x3D000F01,
                                                  callback,
                                                  0x3D001302,
                                                  callback,
                                                  0,
                                                  lower,
                                                  0x8001,
                                                  0,
                                                  0x3D014202,
                                                  0x8001,
                                                  1,
                                                  lower,
                                                  0x8003,
                                                  negative(-1000),
                                                  upper,
                                                  0x8003,
                                                  1000,
                                                  lower,
                                                  0x8004,
                                                  negative(-1000),
                                                  upper,
                                                  0x8004,
                                                  1000,
                                                  lower,
                                                  0x8005,
                                                  negative(-100),
                                                  upper,
                                                  0x8005,
                                                  100,
                                                  lower,
                                                  0x8006,
                                                  0,
                                                  upper,
                                                  0x8006,
                                                  100,
                                                  0x3D001201,
                                                  negative(-1),
                                                  0};

    // One hint list, with id 0, that the host read through to its end.
    ASSERT_EQ(panel().hintLists.size(), 1u);
    const standin::HintList& hints = panel().hintLists[0];
    EXPECT_EQ(hints.id, 0u);
    EXPECT_TRUE(hints.complete);
    EXPECT_EQ(hints.words, expected);
}

TEST_F(PanelTest, TheNotificationCallbackDoesNothing) {
    const standin::HintList& hints = panel().hintLists.at(0);
    const CachedValues before = cachedValues(instance);
    host.log().clear();

    // Indices 16 and 18 are where the callback sits in the expected list. It must accept both the
    // instance and a null argument.
    for (std::size_t at : {16u, 18u}) {
        const auto callback = reinterpret_cast<HostCallback>(hints.words.at(at));
        callback(instance);
        callback(nullptr);
    }

    // The callback must leave no trace: no host calls, no faults, no instance updates and no
    // change to the cached values.
    EXPECT_TRUE(host.log().calls().empty());
    EXPECT_TRUE(host.log().faults().empty());
    EXPECT_TRUE(host.instanceUpdates().empty());
    EXPECT_EQ(cachedValues(instance), before);
}

TEST_F(PanelTest, EachFieldShowsItsChannelAndTheInfoLineItsText) {
    const std::vector<std::pair<std::uint32_t, std::string>> fields = {
        {kZoomField, "ZoomFactor"},       {kHorizontalShiftField, "HShift"},
        {kVerticalShiftField, "VShift"},  {kDistortionField, "Distortion"},
        {kVignettingField, "Vignetting"},
    };
    // Each field's value is a channel handle that the host resolves to the very channel the camera
    // made under that name.
    for (const auto& [id, name] : fields) {
        auto* handle = static_cast<ChannelHandle>(panel().get(instance, id));
        ASSERT_NE(host.channel(handle), nullptr) << std::hex << id;
        EXPECT_EQ(host.channel(handle), &channel(camera, name)) << std::hex << id;
    }
    // No preview or frame has run yet, so the line shows 0.0mm.
    EXPECT_EQ(focalLengthLine(), "Focal Length 0.0mm");
    // Ids outside the five fields read as null, including 0x8007 to 0x8009, which appear only in
    // the hint list.
    for (std::uint32_t id : {0x0u, 0x8000u, 0x8007u, 0x8008u, 0x8009u, 0xFFFFFFFFu}) {
        EXPECT_EQ(panel().get(instance, id), nullptr) << std::hex << id;
    }
}

TEST_F(PanelTest, SettingAFieldStoresItsValueAndTellsTheHandler) {
    const std::vector<std::uint32_t> fields = {
        kZoomField, kHorizontalShiftField, kVerticalShiftField, kDistortionField, kVignettingField};
    const std::vector<std::string> channelsBefore = {animationText(channel(camera, "ZoomFactor")),
                                                     animationText(channel(camera, "HShift"))};
    CachedValues expected = cachedValues(instance);
    for (std::size_t p = 0; p < fields.size(); ++p) {
        // Field p gets 0.5 + p, giving 0.5 through 4.5. Indexing expected by p relies on the field
        // order matching the cached order.
        const double value = 0.5 + static_cast<double>(p);
        EXPECT_EQ(panel().setNumber(fields[p], value), 1) << std::hex << fields[p];
        expected[p] = value;
        EXPECT_EQ(cachedValues(instance), expected) << std::hex << fields[p];
    }

    // One update per write, each naming the handler server and this instance.
    EXPECT_EQ(host.instanceUpdates(),
              std::vector<standin::InstanceUpdate>(5, {"CameraHandler", instance}));
    // Writes go to the cache only; the first two channels keep their animation unchanged.
    EXPECT_EQ(animationText(channel(camera, "ZoomFactor")), channelsBefore[0]);
    EXPECT_EQ(animationText(channel(camera, "HShift")), channelsBefore[1]);
}

TEST_F(PanelTest, SettingTheInfoLineOrAnUnknownFieldDoesNothing) {
    const CachedValues before = cachedValues(instance);
    // The panel is opened before the log is cleared, so the calls made while opening are not
    // counted.
    panel();
    host.log().clear();

    // The info line and unknown ids all return 0 and store nothing.
    for (std::uint32_t id : {kFocalLengthLineField, 0x0u, 0x8000u, 0x8007u, 0xFFFFFFFFu}) {
        EXPECT_EQ(panel().setNumber(id, 9.0), 0) << std::hex << id;
    }

    EXPECT_EQ(cachedValues(instance), before);
    EXPECT_TRUE(host.instanceUpdates().empty());
    EXPECT_TRUE(host.log().calls().empty());
}

TEST_F(PanelTest, WithoutInstanceUpdatesSettingStillStores) {
    host.setServiceAvailable("Instance Update", false);

    // A write still returns 1 and stores the value when the update service is missing; only the
    // notification is skipped.
    EXPECT_EQ(panel().setNumber(kDistortionField, -0.5), 1);

    // Index 3 is distortion in the cached order.
    EXPECT_EQ(cachedValues(instance)[3], -0.5);
    EXPECT_TRUE(host.instanceUpdates().empty());
}

TEST_F(PanelTest, FocalLengthLineUsesTheFilmOfTheLastPreviewOrFrame) {
    const std::vector<std::pair<const char*, std::function<void()>>> updates = {
        {"preview", [this] { preview(); }},
        {"frame", [this] { ASSERT_EQ(newFrame(instance, camera), nullptr); }},
    };
    for (const auto& [what, update] : updates) {
        // Each pass works with a new camera and a new instance, and resets shown so the panel is
        // reopened for that instance.
        camera = host.addCamera(what);
        host.item(camera).filmHeight = 0.02;
        instance = createInstance(camera);
        shown = nullptr;
        channel(camera, "ZoomFactor").setValue(4.0);
        // The line stays at 0.0mm until a preview or frame records the film.
        EXPECT_EQ(focalLengthLine(), "Focal Length 0.0mm") << what;

        update();

        // The expected lines fit zoom times film height over two, in millimetres: 4 × 0.02 / 2 =
        // 0.04 m, which is 40.0mm.
        EXPECT_EQ(focalLengthLine(), "Focal Length 40.0mm") << what;
    }
}

TEST_F(PanelTest, FocalLengthLineReadsTheZoomChannelAtTheHostsCurrentTime) {
    host.item(camera).filmHeight = 0.02;
    // Zoom keys are 4 at time 0 and 2 at time 1, so the preview at time 0 caches 4.
    channel(camera, "ZoomFactor").setKey(0.0, 4.0);
    channel(camera, "ZoomFactor").setKey(1.0, 2.0);
    preview();

    host.setTime(1.0, 24);

    // At time 1 the channel reads 2, giving 2 × 0.02 / 2 = 0.02 m, which is 20.0mm. Meanwhile the
    // cache still holds 4, so the line reads the channel and not the cache.
    EXPECT_EQ(focalLengthLine(), "Focal Length 20.0mm");
    EXPECT_EQ(cachedValues(instance)[0], 4.0);
}

} // namespace
} // namespace vantorel::module_test
