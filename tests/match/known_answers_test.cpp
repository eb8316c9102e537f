// Known answers: boards rendered through the module with a known lens, matched back.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "match_test_support.h"
#include "render/picture_output.h"
#include "render/render_app.h"
#include "render/scene_json.h"

namespace vantorel::match {
namespace {

namespace fs = std::filesystem;

constexpr double kSquare = 0.03;

// Where the board's centre stands, in units of the camera's view at zoom 1, and which way it
// faces; enough tilt in both directions to fix the zoom, and reaching the film's corners.
struct Pose {
    double x, y, distance;
    double normalX, normalY;
};
constexpr Pose kPoses[] = {{0.0, 0.0, 1.0, 0.0, 0.0},
                           {-0.2, 0.1, 1.0, 0.6, 0.3},
                           {0.2, -0.1, 1.0, -0.6, -0.3},
                           {0.2, 0.15, 1.1, 0.3, -0.6},
                           {-0.2, -0.15, 1.1, -0.3, 0.6}};

// The scene of one board, its centre at point and facing along normal, its rows along up.
std::string boardScene(const LensParameters& lens, const std::array<double, 3>& point,
                       const std::array<double, 3>& normal, const std::array<double, 3>& up) {
    std::ostringstream json;
    json << std::setprecision(17) << R"({"image": {"width": 640, "height": 480, "samples": 4},
        "film": {"width": 0.032, "height": 0.024},
        "camera": {"position": [0, 0, 0], "orientation": [0, 0, 0], "zoom": 2,
                   "focus_distance": 1, "f_stop": 64},
        "lighting": {"sun_direction": [0, 0, -1], "sun": [0.4, 0.4, 0.4],
                     "sky_zenith": [0.6, 0.6, 0.6], "sky_horizon": [0.6, 0.6, 0.6],
                     "shadows": false},)"
         << R"("lens": {"zoom_factor": )" << lens[kZoomFactor] << R"(, "distortion": )"
         << lens[kDistortion] << R"(, "horizontal_shift": )" << lens[kHorizontalShift]
         << R"(, "vertical_shift": )" << lens[kVerticalShift] << "},"
         << R"("objects": [{"type": "plane", "name": "board", "point": [)" << point[0] << ", "
         << point[1] << ", " << point[2] << "], \"normal\": [" << normal[0] << ", " << normal[1]
         << ", " << normal[2] << "], \"up\": [" << up[0] << ", " << up[1] << ", " << up[2]
         << R"(], "size": [0.36, 0.27], "texture": {"type": "checker", "size": )" << kSquare
         << R"(, "squares": [10, 7], "colors": [[1, 1, 1], [0.02, 0.02, 0.02]]}}]})";
    return json.str();
}

// The board at a pose: it fills more than half the film's width at every zoom.
std::string boardScene(const LensParameters& lens, const Pose& pose) {
    constexpr double kReach = 0.35; // metres across the view at the board's distance
    const double distance = 0.24 * lens[kZoomFactor] * pose.distance;
    return boardScene(lens, {pose.x * kReach, pose.y * kReach, distance},
                      {pose.normalX, pose.normalY, -1.0}, {0.0, 1.0, 0.0});
}

// The board at a fitted pose, given in the camera's frame whose y points down.
std::string boardScene(const LensParameters& lens, const BoardPose& pose, BoardSize board) {
    const auto world = [&](std::array<double, 3> p, bool direction) {
        std::array<double, 3> q = cameraPoint(pose, p);
        if (direction) {
            const std::array<double, 3> origin = cameraPoint(pose, {0.0, 0.0, 0.0});
            for (int k = 0; k < 3; ++k) {
                q[k] -= origin[k];
            }
        }
        return std::array<double, 3>{q[0], -q[1], q[2]};
    };
    const std::array<double, 3> centre{0.5 * (board.columns - 1) * kSquare,
                                       0.5 * (board.rows - 1) * kSquare, 0.0};
    return boardScene(lens, world(centre, false), world({0.0, 0.0, 1.0}, true),
                      world({0.0, 1.0, 0.0}, true));
}

// A little blur and noise, as a real photo has.
void blurAndNoise(const fs::path& file, int seed) {
    cv::Mat photo = cv::imread(file.string());
    cv::GaussianBlur(photo, photo, {0, 0}, 0.8);
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::theRNG().state = static_cast<uint64_t>(seed);
    cv::randn(noise, 0, 3);
    cv::Mat noisy;
    photo.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(photo, CV_8UC3);
    cv::imwrite(file.string(), photo);
}

class KnownAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vantorel-match-known-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Renders the board at every pose through the camera, as the renderer does.
    std::vector<fs::path> renderBoards(const LensParameters& lens, const std::string& name) {
        std::vector<fs::path> files;
        for (const Pose& pose : kPoses) {
            const fs::path file = folder_ / (name + std::to_string(files.size()) + ".png");
            files.push_back(
                renderScene(render::parseScene(boardScene(lens, pose), file.string()), file));
        }
        return files;
    }

    fs::path renderScene(const render::Scene& scene, const fs::path& file,
                         const std::string& cameraState = {}) {
        render::CameraConnection camera(VANTOREL_MODULE_FILE);
        camera.stage(scene);
        if (!cameraState.empty()) {
            camera.loadState(cameraState, "fitted camera");
        }
        const render::FrameResult frame = render::renderThroughCamera(camera, scene, 0, 1, 2);
        render::writePicture(frame.image, file, {});
        return file;
    }

    fs::path folder_;
};

struct KnownLens {
    const char* name;
    LensParameters lens; // zoom, distortion, horizontal and vertical shift
    // How far the fit may be off: a share of the zoom, distortion, shifts in shares of the film.
    // A long lens sees the boards with little perspective, so the lens centre trades against
    // their poses: five boards of 640 x 480 pixels fix it less well.
    LensParameters tolerance;
};

constexpr LensParameters kWide{0.002, 0.01, 0.001, 0.001};
constexpr LensParameters kLong{0.004, 0.03, 0.015, 0.015};

class KnownLensTest : public KnownAnswersTest, public ::testing::WithParamInterface<KnownLens> {};

void expectRecovered(const LensParameters& fitted, const LensParameters& known,
                     const LensParameters& tolerance) {
    EXPECT_NEAR(fitted[kZoomFactor] / known[kZoomFactor], 1.0, tolerance[kZoomFactor]);
    for (int k : {kDistortion, kHorizontalShift, kVerticalShift}) {
        EXPECT_NEAR(fitted[k], known[k], tolerance[k]) << "parameter " << k;
    }
}

TEST_P(KnownLensTest, RecoversTheLensOfRenderedBoards) {
    const LensParameters known = GetParam().lens;
    MatchOptions options = test::sampleOptions(renderBoards(known, "board"));
    options.board = {9, 6};
    std::ostringstream warnings;
    const MatchResult sharp = matchLens(options, warnings);
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(sharp.fit.fittedPhotos.size(), std::size(kPoses));
    expectRecovered(sharp.fit.lens, known, GetParam().tolerance);
    RecordProperty("sharp", testing::PrintToString(sharp.fit.lens) + " rms " +
                                std::to_string(sharp.rmsPixels));

    int seed = 1;
    for (const fs::path& photo : options.photos) {
        blurAndNoise(photo, seed++);
    }
    const MatchResult noisy = matchLens(options, warnings);
    expectRecovered(noisy.fit.lens, known, GetParam().tolerance);
    RecordProperty("noisy", testing::PrintToString(noisy.fit.lens) + " rms " +
                                std::to_string(noisy.rmsPixels));
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, KnownLensTest,
    ::testing::Values(KnownLens{"WideBarrelShifted", {1.6, -0.6, 0.05, -0.03}, kWide},
                      KnownLens{"WidePinhole", {1.6, 0.0, 0.0, 0.0}, kWide},
                      KnownLens{"LongFisheyeShifted", {4.0, 1.0, -0.02, 0.05}, kLong},
                      KnownLens{"LongHalfWay", {4.0, 0.5, 0.0, 0.0}, kLong}),
    [](const auto& info) { return std::string(info.param.name); });

// A board rendered through the camera file the match wrote, at the pose it found, shows its
// corners where the fitted camera shows them.
TEST_F(KnownAnswersTest, CameraFileRendersThePhotosCorners) {
    const LensParameters known{2.0, 0.5, 0.02, -0.01};
    MatchOptions options = test::sampleOptions(renderBoards(known, "photo"));
    options.squareSize = kSquare;
    std::ostringstream warnings;
    const MatchResult result = matchLens(options, warnings);
    const size_t photo = 1;
    ASSERT_EQ(result.fit.fittedPhotos[photo], photo);
    const render::Scene scene = render::parseScene(
        boardScene({2.0, 0.0, 0.0, 0.0}, result.fit.poses[photo], options.board), "fitted");
    const fs::path again = renderScene(scene, folder_ / "again.png", result.cameraState);
    const PhotoSet photos = findBoards({again}, options.board);
    ASSERT_TRUE(photos.photos[0].corners);
    const std::vector<PixelPoint>& shown = result.photos[photo].projected;
    double worst = 0.0;
    for (const PixelPoint& corner : *photos.photos[0].corners) {
        double nearest = 1e9;
        for (const PixelPoint& expected : shown) {
            nearest = std::min(nearest, std::hypot(corner.x - expected.x, corner.y - expected.y));
        }
        worst = std::max(worst, nearest);
    }
    EXPECT_LT(worst, 0.3);
    RecordProperty("worst", std::to_string(worst));
}

// Boards all square to the lens show no perspective: the zoom trades against their distance,
// and the match says so with its standard deviation.
TEST_F(KnownAnswersTest, WarnsWhenTheBoardsLeaveTheZoomUndetermined) {
    const LensParameters known{2.0, 0.0, 0.0, 0.0};
    std::vector<fs::path> photos;
    for (const Pose& pose : {Pose{-0.2, 0.1, 1.0, 0.0, 0.0}, Pose{0.2, -0.1, 1.05, 0.0, 0.0},
                             Pose{0.0, 0.0, 1.1, 0.0, 0.0}}) {
        const fs::path file = folder_ / ("square" + std::to_string(photos.size()) + ".png");
        photos.push_back(
            renderScene(render::parseScene(boardScene(known, pose), file.string()), file));
    }
    std::ostringstream warnings;
    matchLens(test::sampleOptions(photos), warnings);
    EXPECT_NE(warnings.str().find("leave the zoom factor undetermined (standard deviation"),
              std::string::npos)
        << warnings.str();
}

} // namespace
} // namespace vantorel::match
