/*
 * Tests the stmap tool's entry points: checkOutput refusing output paths, runStmap writing one map
 * file or one per frame of a scene, and MappedLens taking its lens from the options, a saved
 * camera, a scene frame or the module's new camera. The fixture gives each test its own empty
 * temporary folder named after the test. That lets emptiness and file-count checks see only what
 * that test made. Options start from lensOptions at 48 x 32 with output silenced, and tests that
 * read the printed summary turn printing back on.
 */
#include "tools/stmap/stmap_app.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "render/camera_connection.h"
#include "stmap_fixtures.h"
#include "tools/common/output_file.h"

namespace vantorel::stmap {
namespace {

namespace fs = std::filesystem;
using tools::readWholeFile;
using tools::writeWholeFile;

class StmapAppTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::path(testing::TempDir()) /
            ("stmap_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The temporary folder can outlive a run, so leftovers are removed first; otherwise the
        // is_empty and one-entry checks could see files from an earlier run.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    StmapOptions options(const fs::path& output) {
        // Distortion 0.5 at 48 x 32 pixels, with the module path and the other lens fields as
        // lensOptions sets them.
        StmapOptions o = stmap_test::lensOptions(0.5, 48, 32);
        o.output = output;
        // Silent by default, so tests that never look at the output stream print nothing.
        o.quiet = true;
        return o;
    }

    fs::path folder_;
};

TEST_F(StmapAppTest, RefusesOutputsItMustNotOrCannotWrite) {
    // A directory where the output should go must be refused and must still be a directory
    // afterwards.
    fs::create_directories(folder_ / "taken.exr");
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {folder_ / "taken.exr", "Is a directory"},
        {folder_ / "missing" / "maps.exr", "No such file or directory"},
#ifndef _WIN32
        {"/proc/maps.exr", "takes no new files"},
#endif
    };
    // Each case must throw a runtime_error whose message names both the path and the reason;
    // returning normally is itself a failure.
    for (const auto& c : cases) {
        try {
            checkOutput(c.path);
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.exr"));
    // checkOutput must not create a missing parent folder while refusing the path.
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

#ifndef _WIN32
TEST_F(StmapAppTest, WritesThroughALinkAndKeepsIt) {
    std::ofstream(folder_ / "target.exr") << "old";
    // The link is relative, so it resolves to target.exr in the same folder.
    fs::create_symlink("target.exr", folder_ / "link.exr");
    std::ostringstream out;
    EXPECT_EQ(runStmap(options(folder_ / "link.exr"), out), 0);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.exr"));
    // The target now starts with the same four bytes the regular-file test expects of a written
    // map, so the run wrote through the link, and the link itself was not replaced by a file.
    EXPECT_EQ(readWholeFile(folder_ / "target.exr").substr(0, 4), std::string("\x76\x2f\x31\x01"));
}
#endif

TEST_F(StmapAppTest, WritesTheMapAndReplacesOnlyARegularFile) {
    const fs::path output = folder_ / "maps.exr";
    std::ofstream(output) << "old";
    std::ostringstream out;
    StmapOptions o = options(output);
    // Printing is on so that the summary lines can be checked.
    o.quiet = false;
    EXPECT_EQ(runStmap(o, out), 0);
    const std::string bytes = readWholeFile(output);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x76\x2f\x31\x01"));
    // At distortion 0.5 and 48 x 32, every pixel of both maps is expected to have a preimage.
    EXPECT_NE(out.str().find("0 undistort and 0 redistort pixels without preimage"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("wrote   " + output.string()), std::string::npos) << out.str();
    // After the old file is replaced, the output must be the only entry in the folder, with
    // nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(StmapAppTest, QuietPrintsNothing) {
    std::ostringstream out;
    EXPECT_EQ(runStmap(options(folder_ / "maps.exr"), out), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(StmapAppTest, AFailedRunLeavesNoFile) {
    StmapOptions o = options(folder_ / "maps.exr");
    // A module file that does not exist makes the run throw CameraError before anything is
    // written.
    o.modulePath = folder_ / "no_module.p";
    std::ostringstream out;
    EXPECT_THROW(runStmap(o, out), render::CameraError);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(StmapAppTest, AMissingInputIsNamedWithTheReason) {
    const fs::path missing = folder_ / "none.json";
    StmapOptions scene = options(folder_ / "a.exr");
    scene.scenePath = missing;
    StmapOptions camera = options(folder_ / "a.exr");
    camera.loadCamera = missing;
    // A missing scene and a missing saved camera must both give the same message, naming the path
    // and the system's reason, and leave no output.
    for (const StmapOptions& o : {scene, camera}) {
        std::ostringstream out;
        try {
            runStmap(o, out);
            ADD_FAILURE() << "ran without " << missing;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "cannot read " + missing.string() + ": No such file or directory");
        }
    }
    EXPECT_TRUE(fs::is_empty(folder_));
}

// A saved camera and a scene's keyed frame give the same maps as the options naming their lens.
TEST_F(StmapAppTest, LensFromASavedCameraOrASceneFrame) {
    const fs::path saved = folder_ / "camera.txt";
    {
        // The saved state comes from a camera staged with distortion 0.375 and zoom factor 2.5, so
        // the file must carry that lens.
        render::CameraConnection camera(VANTOREL_MODULE_FILE);
        render::Scene scene;
        scene.lens.distortion = render::Track<double>::constant(0.375);
        scene.lens.zoomFactor = render::Track<double>::constant(2.5);
        camera.stage(scene);
        writeWholeFile(saved, camera.saveState());
    }
    StmapOptions fromFile = options(folder_ / "a.exr");
    // Clearing the distortion that lensOptions set leaves the saved file as the only source of the
    // lens.
    fromFile.distortion.reset();
    fromFile.loadCamera = saved;
    StmapOptions named = options(folder_ / "b.exr");
    named.distortion = 0.375;
    named.zoomFactor = 2.5;

    // The example scene's distortion runs from 0 at frame 0 to 0.8 at frame 24.
    StmapOptions fromScene = options(folder_ / "c.exr");
    fromScene.distortion.reset();
    fromScene.scenePath = fs::path(VANTOREL_SOURCE_DIR) / "render/scenes/example.json";
    // Frame 12 is halfway through the keyed range, so the distortion expected from the scene is
    // 0.8 × 12 / 24 = 0.4.
    fromScene.frame = 12;
    StmapOptions sceneNamed = options(folder_ / "d.exr");
    // The named options spell out the values the scene is expected to give at frame 12, so both
    // must produce the same maps.
    sceneNamed.distortion = 0.4;
    sceneNamed.zoomFactor = 3.2;
    sceneNamed.verticalShift = 0.03;
    sceneNamed.width = 48;
    sceneNamed.height = 32;

    const struct {
        const StmapOptions* file;
        const StmapOptions* options;
        double distortion;
    } cases[] = {{&fromFile, &named, 0.375}, {&fromScene, &sceneNamed, 0.4}};
    for (const auto& c : cases) {
        const MappedLens a(*c.file);
        const MappedLens b(*c.options);
        // Only the file-taken lens is checked for its distortion value; the map comparison below
        // checks the rest of the lens.
        EXPECT_NEAR(a.values().distortion, c.distortion, 1e-6);
        const StMaps mapsA = computeStMaps(a.mapping(), a.layout(), 2);
        const StMaps mapsB = computeStMaps(b.mapping(), b.layout(), 2);
        ASSERT_EQ(mapsA.undistortS.size(), mapsB.undistortS.size());
        // The undistort s and redistort t channels are compared pixel by pixel, and the first
        // mismatch stops the case.
        for (size_t i = 0; i < mapsA.undistortS.size(); ++i) {
            ASSERT_NEAR(mapsA.undistortS[i], mapsB.undistortS[i], 1e-6)
                << c.distortion << " at " << i;
            ASSERT_NEAR(mapsA.redistortT[i], mapsB.redistortT[i], 1e-6);
        }
    }
}

// A lens animated over a shot: one file per frame, those already there left alone, and the
// summary's lens the camera's even when every file was there.
TEST_F(StmapAppTest, MapsEachFrameOfARangeAndLeavesThoseAlreadyThere) {
    // The two #'s become a zero-padded two-digit frame number, so frames 0 and 12 go to
    // lens.00.exr and lens.12.exr.
    StmapOptions o = options(folder_ / "lens.##.exr");
    o.distortion.reset();
    o.scenePath = fs::path(VANTOREL_SOURCE_DIR) / "render/scenes/example.json";
    o.frameList = std::vector<int>{0, 12};
    o.skipExisting = true;
    o.quiet = false;
    // With skipExisting set, this file must survive the run unchanged.
    std::ofstream(folder_ / "lens.12.exr") << "made by another task";
    std::ostringstream first;
    EXPECT_EQ(runStmap(o, first), 0);
    EXPECT_EQ(readWholeFile(folder_ / "lens.12.exr"), "made by another task");
    EXPECT_TRUE(fs::is_regular_file(folder_ / "lens.00.exr"));
    EXPECT_NE(first.str().find("frames  1 written, 1 skipped"), std::string::npos) << first.str();

    std::ostringstream again;
    EXPECT_EQ(runStmap(o, again), 0);
    // On the second run both files exist, so nothing is computed or written.
    EXPECT_NE(again.str().find("frames  0 written, 2 skipped"), std::string::npos) << again.str();
    EXPECT_NE(again.str().find("wrote   nothing"), std::string::npos) << again.str();
    // Cuts out the summary line that starts with "lens    ", up to its newline.
    auto lensLine = [](const std::string& text) {
        const size_t start = text.find("lens    ");
        return text.substr(start, text.find('\n', start) - start);
    };
    // The lens line must be the same even when no frame was computed.
    EXPECT_EQ(lensLine(again.str()), lensLine(first.str()));
}

// Without lens options the maps are of the lens the module gives a new camera, as every tool's.
TEST_F(StmapAppTest, TheDefaultLensIsANewCamerasOfTheModule) {
    StmapOptions o = options(folder_ / "maps.exr");
    // With no lens option left, MappedLens must fall back to the module's new-camera lens, taken
    // at frame 0.
    o.distortion.reset();
    const MappedLens lens(o);
    render::CameraConnection camera(VANTOREL_MODULE_FILE);
    const render::LensTracks fresh = camera.newCameraLens();
    EXPECT_NEAR(lens.values().zoomFactor, fresh.zoomFactor.valueAt(0), 1e-6);
    EXPECT_NEAR(lens.values().distortion, fresh.distortion.valueAt(0), 1e-6);
}

} // namespace
} // namespace vantorel::stmap
