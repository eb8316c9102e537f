// The renderer as a user runs it: files in, PNG and camera state files out, nothing written
// when something is wrong.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/render_app.h"
#include "render/scene_json.h"
#include "tools/common/frame_list.h"
#include "tools/common/output_file.h"

namespace vantorel::render {
namespace {

using namespace tools;

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class RenderApp : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, cleared first so a previous aborted run leaves
    // nothing in it.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vantorel-render-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const std::string& name) const { return folder_ / name; }

    fs::path writeScene(const std::string& name, const std::string& lens) const {
        const fs::path path = file(name);
        writeWholeFile(path, R"({
  "image": {"width": 40, "height": 30, "samples": 2},
  "animation": {"motion_steps": 1},
  "camera": {"position": [0, 1, -4], "look_at": [0, 0.5, 0], "f_stop": 2, "focus_distance": 4},
  "lens": )" + lens + R"(,
  "objects": [
    {"type": "plane", "point": [0, 0, 0], "normal": [0, 1, 0],
     "texture": {"type": "checker", "size": 0.5, "colors": [[0.8, 0.8, 0.8], [0.2, 0.2, 0.2]]}},
    {"type": "sphere", "center": [0.3, 0.5, 0], "radius": 0.5, "velocity": [2, 0, 0]}
  ]
})");
        return path;
    }

    // Expects status 0 from runRenderer and returns the summary it wrote, for tests that search
    // it.
    std::string run(Options options) const {
        std::ostringstream out;
        EXPECT_EQ(runRenderer(options, out), 0);
        return out.str();
    }

    fs::path folder_;
};

// Two threads on every run keep the thread count fixed unless a test changes it.
Options optionsFor(const fs::path& scene, const fs::path& output) {
    Options options;
    options.scenePath = scene;
    options.output = output;
    options.threads = 2;
    return options;
}

// Reads only the header through libpng's simplified API; width and height stay in the struct after
// png_image_free releases the reader.
std::pair<unsigned, unsigned> pngSize(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    png_image_free(&image);
    return {image.width, image.height};
}

// Distortion is keyed from 0.2 at time 0 to 0.9 at time 1, so frames at different times render
// differently.
constexpr const char* kLensEffects = R"({"zoom_factor": 2.5, "horizontal_shift": 0.1,
    "distortion": [{"time": 0, "value": 0.2}, {"time": 1, "value": 0.9}], "vignetting": 0.8})";

// The saved state must carry the lens effects: loading it into a scene with an empty lens
// reproduces the picture byte for byte, while the plain scene without it differs. linear16 is the
// option whose misuse later tests report as --png16.
TEST_F(RenderApp, ACameraSavedToAFileAndLoadedBackRendersTheSamePicture) {
    Options saving = optionsFor(writeScene("effects.json", kLensEffects), file("saved.png"));
    saving.saveCamera = file("camera.txt");
    saving.linear16 = true;
    run(saving);

    Options loading = optionsFor(writeScene("plain.json", "{}"), file("loaded.png"));
    loading.loadCamera = file("camera.txt");
    loading.linear16 = true;
    run(loading);
    Options plain = optionsFor(file("plain.json"), file("plain.png"));
    plain.linear16 = true;
    run(plain);

    EXPECT_EQ(readWholeFile(file("loaded.png")), readWholeFile(file("saved.png")));
    EXPECT_NE(readWholeFile(file("plain.png")), readWholeFile(file("saved.png")));
}

TEST_F(RenderApp, AMalformedSceneWritesNothing) {
    const fs::path scene = writeScene("bad.json", R"({"vignetting": 2})");
    Options options = optionsFor(scene, file("out/picture.png"));
    options.saveCamera = file("out/camera.txt");
    std::ostringstream out;
    try {
        runRenderer(options, out);
        ADD_FAILURE() << "the scene was accepted";
    } catch (const SceneError& error) {
        EXPECT_EQ(std::string(error.what()), scene.string() + ":5: lens.vignetting: must be at "
                                                              "most 1 (got 2)");
    }
    // The output folder is created only after the scene is accepted, so neither the picture nor
    // the camera file's folder appears.
    EXPECT_FALSE(fs::exists(file("out")));
}

TEST_F(RenderApp, ADamagedCameraFileIsRefusedAndNothingIsWritten) {
    struct Damage {
        const char* contents;
        const char* error;
    };
    const fs::path scene = writeScene("scene.json", "{}");
    // The first file fails on its third line's text, the second is read but the camera refuses the
    // state; in both cases the out folder must not be created.
    for (const Damage& damage :
         {Damage{"17224 0 2\n0 0 0\nnot-a-number\n", ":3: not a saved camera state"},
          Damage{"17224 5 0\n", "the camera could not load this state"}}) {
        writeWholeFile(file("camera.txt"), damage.contents);
        Options options = optionsFor(scene, file("out/picture.png"));
        options.loadCamera = file("camera.txt");
        std::ostringstream out;
        try {
            runRenderer(options, out);
            ADD_FAILURE() << "accepted " << damage.contents;
        } catch (const CameraError& error) {
            EXPECT_NE(std::string(error.what()).find(damage.error), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(fs::exists(file("out")));
    }
}

// With three frames the output name gets a four-digit frame number before the extension, and the
// bare name is never written.
TEST_F(RenderApp, EachFrameOfAnAnimationGetsItsOwnFile) {
    Options options = optionsFor(writeScene("scene.json", kLensEffects), file("anim/shot.png"));
    fs::create_directories(file("anim"));
    options.frames = 3;
    const std::string summary = run(options);

    for (const char* name : {"shot_0000.png", "shot_0001.png", "shot_0002.png"}) {
        EXPECT_EQ(pngSize(file("anim") / name), std::pair(40u, 30u)) << name;
    }
    EXPECT_FALSE(fs::exists(file("anim/shot.png")));
    // Distortion is keyed over the second: the frames differ.
    EXPECT_NE(readWholeFile(file("anim/shot_0000.png")), readWholeFile(file("anim/shot_0002.png")));
    EXPECT_NE(summary.find("40 x 30, 2 samples per pixel, 3 frames"), std::string::npos);
    EXPECT_NE(summary.find("Focal Length 30.0mm"), std::string::npos) << summary;
}

TEST_F(RenderApp, TheGalleryIsASheetOfTenLabelledCells) {
    Options options;
    options.gallery = true;
    options.output = file("gallery.png");
    options.width = 30;
    options.height = 20;
    options.samples = 1;
    run(options);

    // Five cells across and two down, each with room for its label.
    const auto [width, height] = pngSize(file("gallery.png"));
    // Five cells of 30 plus 6 each plus a final 6: 5 x 36 + 6 = 186 pixels wide; two rows of 20 +
    // 14 + 12 plus 6: 2 x 46 + 6 = 98 pixels high.
    EXPECT_EQ(width, 5u * (30 + 6) + 6);
    EXPECT_EQ(height, 2u * (20 + 14 + 12) + 6);
}

TEST_F(RenderApp, AFolderAsOutputReceivesThePictureNamedAfterTheScene) {
    fs::create_directories(file("pictures"));
    // An existing folder as output takes the scene file's stem with the .png extension, here
    // shot.png.
    run(optionsFor(writeScene("shot.json", "{}"), file("pictures")));
    EXPECT_EQ(pngSize(file("pictures/shot.png")), std::pair(40u, 30u));

    // A trailing slash names a folder, created with its parents.
    Options embedded = optionsFor(file("unused"), file("new/deeper").string() + "/");
    // Without a scene file the width, height and samples come from the options, and the picture is
    // named vantorel.png in the folder created from the trailing-slash path.
    embedded.scenePath.reset();
    embedded.width = 12;
    embedded.height = 8;
    embedded.samples = 1;
    run(embedded);
    EXPECT_EQ(pngSize(file("new/deeper/vantorel.png")), std::pair(12u, 8u));
}

// Frames rendered by one run, by chunks in separate runs with other thread counts, or by frame
// lists in any order are the same bytes.
TEST_F(RenderApp, ChunkedRendersAreByteIdenticalToOneRun) {
    // The single run writes shot_0000.png to shot_0004.png as the reference bytes.
    const fs::path scene = writeScene("scene.json", kLensEffects);
    Options whole = optionsFor(scene, file("whole/shot.png"));
    whole.frames = 5;
    fs::create_directories(file("whole"));
    run(whole);

    fs::create_directories(file("chunks"));
    struct Chunk {
        const char* frames;
        int threads;
    };
    for (const Chunk& chunk : {Chunk{"3-4", 1}, Chunk{"0,2", 3}, Chunk{"1", 2}}) {
        // The #### pattern gives shot.0003.png style names, different from the whole run's
        // shot_0003.png, so the comparison is of contents only.
        Options part = optionsFor(scene, file("chunks/shot.####.png"));
        part.frames = 5;
        part.threads = chunk.threads;
        // The three lists cover frames 0 to 4 once each between them, out of order and with one,
        // three and two threads, so neither order nor thread count may change a frame's bytes.
        part.frameList = tools::parseFrameList(chunk.frames);
        run(part);
    }
    for (int frame = 0; frame < 5; ++frame) {
        // Prefixing "000" makes four digits only for single-digit frames, enough for frames 0 to
        // 4.
        const std::string number = "000" + std::to_string(frame);
        EXPECT_EQ(readWholeFile(file("chunks/shot." + number + ".png")),
                  readWholeFile(file("whole/shot_" + number + ".png")))
            << "frame " << frame;
    }
}

TEST_F(RenderApp, SkipExistingLeavesTheFramesAlreadyThere) {
    const fs::path scene = writeScene("scene.json", kLensEffects);
    fs::create_directories(file("out"));
    // This file is not a PNG; skipping must leave it untouched rather than read or replace it.
    writeWholeFile(file("out/shot_0001.png"), "rendered by another task");
    Options options = optionsFor(scene, file("out/shot.png"));
    options.frames = 3;
    options.skipExisting = true;
    const std::string summary = run(options);

    EXPECT_EQ(readWholeFile(file("out/shot_0001.png")), "rendered by another task");
    EXPECT_EQ(pngSize(file("out/shot_0000.png")), std::pair(40u, 30u));
    EXPECT_EQ(pngSize(file("out/shot_0002.png")), std::pair(40u, 30u));
    EXPECT_NE(summary.find("2 frames written, 1 skipped"), std::string::npos) << summary;

    // All there: nothing to do, and that is a success; the lens is still the camera's.
    const std::string nothing = run(options);
    EXPECT_NE(nothing.find("0 frames written, 3 skipped"), std::string::npos) << nothing;
    EXPECT_NE(nothing.find("wrote   nothing"), std::string::npos) << nothing;
    // Takes the summary line starting with "lens" and its padding up to the newline, or the empty
    // string when there is none.
    auto lensLine = [](const std::string& text) {
        const size_t start = text.find("lens    ");
        return start == std::string::npos ? "" : text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_EQ(lensLine(nothing), lensLine(summary));
    // Without this check two missing lens lines would compare equal.
    EXPECT_NE(lensLine(summary), "");
}

// A device takes the one picture asked for under its own name.
TEST_F(RenderApp, OneFrameGoesToADeviceAsItIs) {
    // Three frames in the scene but one frame in the list makes one picture, so the device is
    // accepted and keeps its name with no frame number added.
    Options options = optionsFor(writeScene("scene.json", kLensEffects), "/dev/null");
    options.frames = 3;
    options.frameList = std::vector<int>{1};
    EXPECT_NE(run(options).find("wrote   /dev/null\n"), std::string::npos);
}

// A switch of one picture format given for the other is refused before rendering.
TEST_F(RenderApp, FormatSwitchesGoWithTheirFormat) {
    struct Case {
        const char* output;
        bool linear16, exrFloat;
        const char* message;
    };
    // Standard output, "-", counts as not OpenEXR, so --exr-float is refused there too.
    for (const Case& c : {Case{"a.exr", true, false, "--png16 is for PNG pictures"},
                          Case{"a.png", false, true, "--exr-float is for OpenEXR pictures"},
                          Case{"-", false, true, "--exr-float is for OpenEXR pictures"}}) {
        const fs::path output = c.output == std::string("-") ? fs::path("-") : file(c.output);
        Options options = optionsFor(writeScene("scene.json", kLensEffects), output);
        options.linear16 = c.linear16;
        options.exrFloat = c.exrFloat;
        std::ostringstream out;
        try {
            runRenderer(options, out);
            ADD_FAILURE() << "accepted " << c.output;
        } catch (const CommandLineError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A render that would take hours is refused at once when its output could not take it.
TEST_F(RenderApp, AnOutputThatCannotBeWrittenIsRefusedBeforeRendering) {
    writeWholeFile(file("plain"), "x");
    const std::string f = folder_.string();
    struct Case {
        std::string output;
        std::optional<std::vector<int>> frames;
        std::string message;
    };
    for (const Case& c : {
             // With three frames the reported name already carries the frame number, x_0000.png.
             Case{f + "/no/dir/x.png",
                  {},
                  "cannot write " + f + "/no/dir/x_0000.png: folder " + f +
                      "/no/dir: No such file or directory"},
             Case{f + "/plain/x.png", {}, f + "/plain is a file, not a folder"},
             Case{f + "/x.jpg", {}, "unknown picture format \".jpg\""},
             Case{"-", std::vector<int>{0, 1}, "-: a stream or device takes one picture, not 2"},
             Case{"/dev/null", {}, "/dev/null: a stream or device takes one picture, not 3"},
             Case{f + "/x.png", std::vector<int>{1, 40},
                  "frame 40 is past the scene's last frame, 2"},
         }) {
        Options options;
        options.output = c.output;
        // A 16384 x 16384 picture at 4096 samples would take hours, so staying under the
        // five-second bound below shows each refusal comes before rendering.
        options.width = 16384;
        options.height = 16384;
        options.samples = 4096;
        options.frames = 3;
        options.frameList = c.frames;
        const auto start = std::chrono::steady_clock::now();
        std::ostringstream out;
        try {
            runRenderer(options, out);
            ADD_FAILURE() << "accepted " << c.output;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.output;
    }
    EXPECT_FALSE(fs::exists(file("no")));
    // Only the file "plain" written at the start may remain: no folder or partial picture from any
    // case.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 1);
}

} // namespace
} // namespace vantorel::render
