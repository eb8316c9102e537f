// The maps against the renderer: an undistorted render warped through the redistort map, as a
// compositing application's STMap node warps it, matches the render with distortion.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "render/camera_connection.h"
#include "render/default_scene.h"
#include "render/gallery.h"
#include "render/png_output.h"
#include "render/render_app.h"
#include "stmap/stmap_fixtures.h"
#include "tools/common/output_file.h"

namespace vantorel::stmap_test {
namespace {

using render::Color;
using render::Image;
using stmap::StMaps;

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr double kDistortion = 0.5;

// The default scene, everything sharp and still, no vignetting: only the distortion differs.
render::Scene sceneWithDistortion(double distortion) {
    render::Scene scene = render::defaultScene();
    scene.image = {kWidth, kHeight, 36};
    scene.animation.motionSteps = 0;
    render::CameraState camera = scene.camera.valueAt(0.0);
    camera.fStop = 1e6;
    scene.camera = render::Track<render::CameraState>::constant(camera);
    scene.lens.vignetting = render::Track<double>::constant(0.0);
    scene.lens.distortion = render::Track<double>::constant(distortion);
    return scene;
}

Image render(const render::Scene& scene) {
    render::CameraConnection camera(VANTOREL_MODULE_FILE);
    camera.stage(scene);
    return render::renderThroughCamera(camera, scene, 0, 7, 2, nullptr).image;
}

// Bilinear between pixel centres at normalised position (s, t), as an STMap node samples.
bool sampleAt(const Image& image, FilmPoint position, Color& value) {
    const double x = position.x * image.width() - 0.5;
    const double y = (1.0 - position.y) * image.height() - 0.5;
    const int i = static_cast<int>(std::floor(x));
    const int j = static_cast<int>(std::floor(y));
    if (i < 0 || j < 0 || i + 1 >= image.width() || j + 1 >= image.height()) {
        return false;
    }
    const double fx = x - i;
    const double fy = y - j;
    value = (image.at(i, j) * (1 - fx) + image.at(i + 1, j) * fx) * (1 - fy) +
            (image.at(i, j + 1) * (1 - fx) + image.at(i + 1, j + 1) * fx) * fy;
    return true;
}

double channelMean(Color c) {
    return (c.r + c.g + c.b) / 3.0;
}

// The maps as the tool writes them, for a camera matching the scene's.
StMaps sceneMaps(const render::Scene& scene) {
    stmap::StmapOptions options = lensOptions(kDistortion, kWidth, kHeight);
    options.zoomFactor = scene.lens.zoomFactor.valueAt(0);
    options.verticalShift = scene.lens.verticalShift.valueAt(0);
    const stmap::MappedLens lens(options);
    return stmap::computeStMaps(lens.mapping(), lens.layout(), 2);
}

// Saved for the README when VANTOREL_WARP_PICTURES names a folder: the two renders, the warp,
// its difference from the distorted render (x10) and the redistort map false-coloured (s red,
// t green).
void savePictures(const Image& undistorted, const Image& distorted, const Image& warped,
                  const StMaps& maps) {
    const char* folder = std::getenv("VANTOREL_WARP_PICTURES");
    if (!folder) {
        return;
    }
    Image difference(kWidth, kHeight);
    Image map(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Color d = warped.at(x, y) + distorted.at(x, y) * -1.0;
            difference.set(x, y, {std::abs(d.r) * 10, std::abs(d.g) * 10, std::abs(d.b) * 10});
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            // Linear light: squared, so that the display encoding shows the positions evenly.
            const double s = std::clamp<double>(maps.redistortS[at], 0, 1);
            const double t = std::clamp<double>(maps.redistortT[at], 0, 1);
            map.set(x, y, {s * s, t * t, 0.0});
        }
    }
    const Image sheet = render::contactSheet({undistorted, warped, distorted, difference, map},
                                             {"undistorted render", "warped by the redistort map",
                                              "distorted render", "difference x10",
                                              "redistort map (s red, t green)"},
                                             5);
    tools::writeWholeFile(std::filesystem::path(folder) / "stmap-warp.png",
                          render::encodePng(sheet, render::PngEncoding::Srgb8));
}

TEST(WarpProofTest, RedistortMapTurnsTheUndistortedRenderIntoTheDistortedOne) {
    const render::Scene flat = sceneWithDistortion(0.0);
    const render::Scene bent = sceneWithDistortion(kDistortion);
    const Image undistorted = render(flat);
    const Image distorted = render(bent);
    const StMaps maps = sceneMaps(bent);

    Image warped(kWidth, kHeight);
    double low = 1e300;
    double high = -1e300;
    double differenceSum = 0.0;
    int compared = 0;
    // Away from the edges: a tenth of the image on each side.
    const int marginX = kWidth / 10;
    const int marginY = kHeight / 10;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            Color value;
            if (!sampleAt(undistorted, {maps.redistortS[at], maps.redistortT[at]}, value)) {
                continue;
            }
            warped.set(x, y, value);
            if (x < marginX || y < marginY || x >= kWidth - marginX || y >= kHeight - marginY) {
                continue;
            }
            const double target = channelMean(distorted.at(x, y));
            low = std::min(low, target);
            high = std::max(high, target);
            differenceSum += std::abs(channelMean(value) - target);
            ++compared;
        }
    }
    savePictures(undistorted, distorted, warped, maps);
    ASSERT_EQ(compared, (kWidth - 2 * marginX) * (kHeight - 2 * marginY));
    const double meanDifference = differenceSum / compared / (high - low);
    RecordProperty("mean_difference_of_range", std::to_string(meanDifference));
    std::printf("mean absolute difference: %.4f %% of the range %.3f\n", meanDifference * 100,
                high - low);
    EXPECT_LT(meanDifference, 0.01);

    // Against a render with the wrong map (none at all), the difference is far larger: the
    // comparison sees the distortion.
    double unwarpedSum = 0.0;
    for (int y = marginY; y < kHeight - marginY; ++y) {
        for (int x = marginX; x < kWidth - marginX; ++x) {
            unwarpedSum +=
                std::abs(channelMean(undistorted.at(x, y)) - channelMean(distorted.at(x, y)));
        }
    }
    std::printf("without the warp: %.4f %% of the range\n",
                unwarpedSum / compared / (high - low) * 100);
    EXPECT_GT(unwarpedSum / compared / (high - low), 3 * meanDifference);
}

} // namespace
} // namespace vantorel::stmap_test
