// The explorer on the built module: changes go through the panel's channel and set callback and
// restart the preview, refused values change nothing, camera files round-trip, full frames never
// replace a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "stand_in_host/camera_module_names.h"
#include "tools/explore/explorer.h"

namespace vantorel::explore {
namespace {

using standin::kDistortionField;
using standin::kFocalLengthLineField;
using standin::kVignettingField;
using standin::kZoomField;

// Builds the key under which state()["values"] holds a panel field; field 7, for example, becomes
// "panel/7".
std::string key(std::uint32_t field) {
    return "panel/" + std::to_string(field);
}

// Builds a 48 by 32 picture with a constant zoom of 3. Distortion is keyed from 0 at 0 s to 0.8 at
// 1 s, so at time 0.5 the panel reads it as 40 percent, as the animation and lens-effects tests
// expect.
render::Scene smallScene() {
    render::Scene scene;
    scene.image = {48, 32, 2};
    scene.animation = {24, 24.0, 0.5, 0};
    scene.lens.zoomFactor = render::Track<double>::constant(3.0);
    // Distortion animated from 0 at the start to 0.8 after one second.
    scene.lens.distortion.setKey(0.0, 0.0);
    scene.lens.distortion.setKey(1.0, 0.8);
    // The only object is a plane at z = 3 facing back along -z, toward the camera. The
    // click-to-focus test relies on its depth being the same everywhere.
    render::SceneObject chart;
    chart.shape = render::SceneObject::Shape::Plane;
    chart.position = {0.0, 0.0, 3.0};
    chart.normal = {0.0, 0.0, -1.0};
    scene.objects = {chart};
    return scene;
}

class ExplorerTest : public ::testing::Test {
protected:
    // Uses the built module, one thread and a 48-pixel-wide preview. With no output folder by
    // default, the fixture's explorer cannot write files.
    static ExplorerOptions options(std::optional<std::filesystem::path> output = std::nullopt) {
        ExplorerOptions o;
        o.module = VANTOREL_MODULE_FILE;
        o.scene = smallScene();
        o.previewWidth = 48;
        o.threads = 1;
        o.outputFolder = std::move(output);
        return o;
    }

    // Percent fields read back in percent here: vignetting set to 40 is held as 0.4 but shows as
    // 40.
    double value(std::uint32_t field) { return explorer.state()["values"][key(field)]; }
    std::uint64_t generation() { return explorer.state()["generation"]; }

    // A new explorer is constructed for every test, so each test starts from the camera exactly as
    // the module created it.
    Explorer explorer{options()};
};

// An accepted change raises the generation by exactly one and recomputes the info line: a zoom of
// 4 gives a focal length of 48.0mm.
TEST_F(ExplorerTest, AFieldIsSetThroughItsChannelAndTheNotificationRestartsThePreview) {
    const std::uint64_t before = generation();
    const nlohmann::json state = explorer.setPanelField(kZoomField, 4.0);
    EXPECT_EQ(state["values"][key(kZoomField)], 4.0);
    EXPECT_EQ(state["info"][std::to_string(kFocalLengthLineField)], "Focal Length 48.0mm");
    EXPECT_EQ(state["generation"], before + 1);
    const auto picture = explorer.preview().waitForPicture(0, std::chrono::seconds(30));
    ASSERT_TRUE(picture);
}

// The panel takes 40 percent, but the saved camera text must hold the fraction 0.4.
TEST_F(ExplorerTest, PercentFieldsAreSetInPercentAndStoredAsFractions) {
    explorer.setPanelField(kVignettingField, 40.0);
    EXPECT_NEAR(value(kVignettingField), 40.0, 1e-5);
    const std::string saved = explorer.saveCamera();
    // The saved cached values end the text: zoom, shifts, distortion, vignetting.
    EXPECT_NE(saved.find(" 0.4\n"), std::string::npos) << saved;
}

// Out-of-range, non-finite and read-only values are refused with 422, while an unknown field is
// refused with 404. Field 0x9999 is 39321 in decimal, which is what the message names.
TEST_F(ExplorerTest, RefusedValuesChangeNothingAndSayWhy) {
    const struct {
        std::uint32_t field;
        double value;
        int status;
        const char* message;
    } cases[] = {
        {kDistortionField, 100.5, 422, "Distortion must be between -100 and 100 (got 100.5)"},
        {kDistortionField, -101.0, 422, "Distortion must be between -100 and 100 (got -101)"},
        {kZoomField, -0.5, 422, "Zoom Factor must be at least 0 (got -0.5)"},
        {kVignettingField, std::numeric_limits<double>::quiet_NaN(), 422,
         "Vignetting must be a finite number"},
        {kFocalLengthLineField, 1.0, 422, "field 32770 cannot be set"},
        {0x9999, 1.0, 404, "the panel has no field 39321"},
    };
    // The whole state is captured once before all the attempts, so any refusal that moved a value
    // or the generation fails the final comparison.
    const nlohmann::json before = explorer.state();
    for (const auto& c : cases) {
        try {
            explorer.setPanelField(c.field, c.value);
            ADD_FAILURE() << "accepted " << c.value << " for field " << c.field;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), c.status);
            EXPECT_STREQ(refusal.what(), c.message);
        }
    }
    EXPECT_EQ(explorer.state(), before);
}

// Each case is outside its control's limits or names an unknown control ("shutter", refused with
// 404). Times of 0 and 1 are accepted in a later test, so only times outside that span must fail
// here.
TEST_F(ExplorerTest, SceneControlsOutsideTheirLimitsAreRefused) {
    const struct {
        const char* name;
        double value;
        int status;
    } cases[] = {{"focus_distance", 0.0, 422},
                 {"f_stop", 100.0, 422},
                 {"time", -1.0, 422},
                 {"time", 1.5, 422},
                 {"shutter", 1.0, 404}};
    for (const auto& c : cases) {
        try {
            explorer.setSceneControl(c.name, c.value);
            ADD_FAILURE() << "accepted " << c.value << " for " << c.name;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), c.status) << c.name;
        }
    }
}

// At time 0.5 the keys 0 and 0.8 give 40 percent. Setting 10 keys only the current time, so time 0
// still reads 0 and time 1 still reads 80.
TEST_F(ExplorerTest, AnAnimatedParameterGetsAKeyAtTheCurrentTimeAndKeepsItsOthers) {
    explorer.setSceneControl("time", 0.5);
    EXPECT_NEAR(value(kDistortionField), 40.0, 1e-4);
    explorer.setPanelField(kDistortionField, 10.0);
    EXPECT_NEAR(value(kDistortionField), 10.0, 1e-4);
    explorer.setSceneControl("time", 0.0);
    EXPECT_NEAR(value(kDistortionField), 0.0, 1e-6);
    explorer.setSceneControl("time", 1.0);
    EXPECT_NEAR(value(kDistortionField), 80.0, 1e-4);
}

// Loading restores the zoom and vignetting that were saved, even though both were changed after
// the save, and raises the generation.
TEST_F(ExplorerTest, ASavedCameraLoadsBackAndWhatIsNotOneIsRefused) {
    explorer.setPanelField(kZoomField, 2.5);
    explorer.setPanelField(kVignettingField, 30.0);
    const std::string saved = explorer.saveCamera();
    explorer.setPanelField(kZoomField, 6.0);
    explorer.setPanelField(kVignettingField, 0.0);

    const std::uint64_t before = generation();
    const nlohmann::json loaded = explorer.loadCamera(saved);
    EXPECT_EQ(loaded["values"][key(kZoomField)], 2.5);
    EXPECT_NEAR(loaded["values"][key(kVignettingField)].get<double>(), 30.0, 1e-5);
    EXPECT_GT(loaded["generation"].get<std::uint64_t>(), before);

    // Each refused file leaves the camera as it was, also where the module had already loaded
    // some of its channels.
    explorer.setPanelField(kZoomField, 6.0);
    const nlohmann::json unchanged = explorer.state()["values"];
    // The damaged texts are: plain garbage, the first half of the file, the file without its first
    // line, and the file with an extra trailing line. Each one must be refused with 422 and leave
    // the values as they were after zoom was set to 6.
    const std::size_t secondLine = saved.find('\n') + 1;
    for (const std::string& damaged :
         {std::string("1 2 nonsense\n"), saved.substr(0, saved.size() / 2),
          saved.substr(secondLine), saved + "7\n"}) {
        try {
            explorer.loadCamera(damaged);
            ADD_FAILURE() << "loaded " << damaged;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), 422);
        }
        EXPECT_EQ(explorer.state()["values"], unchanged) << damaged;
    }
}

// Click coordinates are fractions of the picture, so -0.1 and 1.5 lie outside it and are refused
// with 422.
TEST_F(ExplorerTest, AClickFocusesAtTheDepthOfTheSurfaceUnderIt) {
    // The chart plane faces the camera 8 m away (the camera stands at z = -5): its depth is 8 m
    // wherever it is clicked, though the corners are farther along their rays.
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, std::pair{0.05, 0.1}, std::pair{0.9, 0.95}}) {
        const nlohmann::json state = explorer.focusAt(x, y);
        EXPECT_NEAR(state["values"]["scene/focus_distance"].get<double>(), 8.0, 1e-3)
            << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{-0.1, 0.5}, std::pair{0.5, 1.5}}) {
        try {
            explorer.focusAt(x, y);
            ADD_FAILURE() << "focused at " << x << ", " << y;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), 422);
        }
    }
}

// Turning the effects off shows zero distortion and zero vignetting, while a save still gives the
// lens as set.
TEST_F(ExplorerTest, TheLensWithoutItsEffectsComesBackExactlyAsSet) {
    explorer.setSceneControl("time", 0.5); // distortion is animated: 40 % here
    explorer.setPanelField(kVignettingField, 30.0);
    const std::string asSet = explorer.saveCamera();

    const nlohmann::json before = explorer.showLensEffects(false);
    EXPECT_EQ(before["lensEffects"], false);
    EXPECT_EQ(before["values"][key(kDistortionField)], 0.0);
    EXPECT_EQ(before["values"][key(kVignettingField)], 0.0);
    // Nothing may change or write the lens meanwhile; a save gives the lens as set.
    EXPECT_EQ(explorer.saveCamera(), asSet);
    // While the effects are off, each change to the lens (setting a field, loading a camera,
    // resetting) must be refused with 409.
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [&] { explorer.setPanelField(kZoomField, 2.0); }, [&] { explorer.loadCamera(asSet); },
             [&] { explorer.resetLens(); }}) {
        try {
            change();
            ADD_FAILURE() << "changed the lens while its effects were off";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), 409);
        }
    }

    // Turning the effects back on must bring back the saved keys and the values as set: 40 percent
    // distortion and 30 percent vignetting.
    const nlohmann::json after = explorer.showLensEffects(true);
    EXPECT_EQ(after["lensEffects"], true);
    EXPECT_EQ(explorer.saveCamera(), asSet); // the animation's keys as they were
    EXPECT_NEAR(after["values"][key(kDistortionField)].get<double>(), 40.0, 1e-4);
    EXPECT_NEAR(after["values"][key(kVignettingField)].get<double>(), 30.0, 1e-4);
}

TEST_F(ExplorerTest, TheUndistortedOutlineFollowsTheDistortionAndLeavesTheCameraAsItWas) {
    // For each point, takes its distance to the nearest edge of the unit frame, then returns the
    // largest of these. The result is 0 when every point lies on the frame's border.
    const auto offFrame = [](const nlohmann::json& outline) {
        double most = 0.0; // how far a point lies from the frame's edge, in picture widths
        for (const auto& point : outline) {
            const double x = point[0], y = point[1];
            most = std::max(most,
                            std::min({std::abs(x), std::abs(1 - x), std::abs(y), std::abs(1 - y)}));
        }
        return most;
    };
    // With zero distortion, all 65 outline points must lie on the frame's edge to within 1e-6.
    explorer.setPanelField(kDistortionField, 0.0);
    const nlohmann::json straight = explorer.undistortedOutline();
    EXPECT_EQ(straight.size(), 65u);
    EXPECT_LT(offFrame(straight), 1e-6);

    explorer.setPanelField(kDistortionField, 50.0);
    const std::string asSet = explorer.saveCamera();
    const std::uint64_t before = generation();
    // Computing the outline at 50 percent distortion must bend it off the frame, yet change
    // neither the saved camera nor the generation.
    const nlohmann::json bent = explorer.undistortedOutline();
    EXPECT_GT(offFrame(bent), 0.01);
    EXPECT_EQ(explorer.saveCamera(), asSet);
    EXPECT_EQ(generation(), before);
}

TEST_F(ExplorerTest, ResetPutsTheLensBackAsTheModuleMadeIt) {
    // Resetting first captures the values the module gave the lens, before anything is changed.
    const nlohmann::json made = explorer.resetLens()["values"];
    explorer.setPanelField(kZoomField, 6.0);
    explorer.setPanelField(kVignettingField, 70.0);
    const std::uint64_t before = generation();
    // A second reset must return those same values and count as a change, raising the generation.
    const nlohmann::json reset = explorer.resetLens();
    EXPECT_EQ(reset["values"], made);
    EXPECT_NE(reset["values"][key(kZoomField)], 6.0);
    EXPECT_GT(reset["generation"].get<std::uint64_t>(), before);
}

// In the first case, two frames are written and the third is refused. In the second, the largest
// possible free-space bound refuses even the first frame. Both refusals use 507, and the map
// export is refused as well.
TEST(ExplorerOutput, ASessionStopsWritingAtItsFileBoundAndShortOfAFullDisk) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("explore-limits-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const struct {
        int maxFiles;
        std::uintmax_t minFreeBytes;
        int written; // before the refusal
        const char* message;
    } cases[] = {
        {2, 0, 2, "this session has written 2 files, as many as --max-files allows"},
        {100, std::numeric_limits<std::uintmax_t>::max(), 0, "MiB left on its disk, less than"},
    };
    for (const auto& c : cases) {
        ExplorerOptions options;
        options.module = VANTOREL_MODULE_FILE;
        options.scene = smallScene();
        options.previewWidth = 48;
        options.threads = 1;
        options.outputFolder = folder;
        options.maxFiles = c.maxFiles;
        options.minFreeBytes = c.minFreeBytes;
        Explorer explorer(options);
        std::vector<std::string> names;
        for (int i = 0; i < c.written; ++i) {
            names.push_back(explorer.renderFullFrame());
        }
        try {
            explorer.renderFullFrame();
            ADD_FAILURE() << "wrote beyond the bound " << c.message;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.status(), 507);
            EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos)
                << refusal.what();
        }
        EXPECT_THROW(explorer.exportStMaps(), Refusal);
        // What this session wrote is offered for download, nothing else in the folder.
        for (const std::string& name : names) {
            EXPECT_EQ(explorer.writtenFile(name), folder / name);
        }
        EXPECT_THROW(explorer.writtenFile("explore-0099.png"), Refusal);
        // The folder is emptied between cases, so the second case's explorer starts with no files.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    std::filesystem::remove_all(folder);
}

TEST(ExplorerOutput, FramesAndMapsTakeTheNextFreeNameAndNeverReplaceAFile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("explore-output-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A file already named explore-0001.png forces the first frame to take 0002 and must keep its
    // contents.
    std::ofstream(folder / "explore-0001.png") << "keep";

    ExplorerOptions options;
    options.module = VANTOREL_MODULE_FILE;
    options.scene = smallScene();
    options.previewWidth = 48;
    options.threads = 1;
    options.outputFolder = folder;
    // One explorer at a time: the stand-in host it holds is the process's current host, which
    // its preview thread reads.
    {
        Explorer explorer(options);
        EXPECT_EQ(explorer.renderFullFrame(), "explore-0002.png");
        std::ifstream kept(folder / "explore-0001.png");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
        EXPECT_GT(std::filesystem::file_size(folder / "explore-0002.png"), 0u);
        // One numbering across both formats.
        EXPECT_EQ(explorer.renderFullFrame(FrameFormat::Exr), "explore-0003.exr");
        std::ifstream exr(folder / "explore-0003.exr", std::ios::binary);
        char magic[4] = {};
        exr.read(magic, sizeof magic);
        EXPECT_EQ(std::string(magic, 4), std::string("\x76\x2f\x31\x01", 4));

        // The maps' own host comes and goes; the explorer's camera answers as before.
        explorer.setPanelField(kDistortionField, 50.0);
        // The map takes the next shared number with a "-stmap" suffix. Afterward, zoom 4 must
        // still give 48.0mm and distortion must still read 50.
        EXPECT_EQ(explorer.exportStMaps(), "explore-0004-stmap.exr");
        EXPECT_GT(std::filesystem::file_size(folder / "explore-0004-stmap.exr"), 0u);
        const nlohmann::json state = explorer.setPanelField(kZoomField, 4.0);
        EXPECT_EQ(state["info"][std::to_string(kFocalLengthLineField)], "Focal Length 48.0mm");
        EXPECT_NEAR(state["values"][key(kDistortionField)].get<double>(), 50.0, 1e-5);
    }
    std::filesystem::remove_all(folder);

    // Without an output folder, every writing call is refused.
    options.outputFolder.reset();
    Explorer withoutFolder(options);
    EXPECT_THROW(withoutFolder.renderFullFrame(), Refusal);
    EXPECT_THROW(withoutFolder.exportStMaps(), Refusal);
}

} // namespace
} // namespace vantorel::explore
