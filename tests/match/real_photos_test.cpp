// A real lens: OpenCV's sample photos, fitted by the tool and by OpenCV on the same corners.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <unistd.h>

#include "match_test_support.h"
#include "tools/common/output_file.h"
#include "tools/stmap/stmap_app.h"

namespace vantorel::match {
namespace {

// OpenCV's reprojection RMS on the corners the tool found, with the given model flags.
double openCvRms(const MatchResult& result, BoardSize board, int flags) {
    std::vector<cv::Point3f> corners;
    for (const auto& c : boardCorners(board, 0.025)) {
        corners.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]), 0.0f);
    }
    std::vector<std::vector<cv::Point3f>> boards;
    std::vector<std::vector<cv::Point2f>> found;
    for (const PhotoMatch& photo : result.photos) {
        if (photo.photo.corners) {
            boards.push_back(corners);
            found.emplace_back();
            for (const PixelPoint& p : *photo.photo.corners) {
                found.back().emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
            }
        }
    }
    cv::Mat camera = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat distortion;
    std::vector<cv::Mat> rotations, translations;
    return cv::calibrateCamera(boards, found, {result.film.columns, result.film.rows}, camera,
                               distortion, rotations, translations, flags);
}

TEST(RealPhotosTest, FitsAsWellAsOpenCvsModelOfAsManyNumbers) {
    const std::vector<std::filesystem::path> photos = test::samplePhotos();
    if (photos.size() < 2) {
        GTEST_SKIP() << "OpenCV's sample photos (opencv-doc) are not installed";
    }
    std::ostringstream warnings;
    const MatchResult result = matchLens(test::sampleOptions(photos), warnings);
    EXPECT_EQ(result.fit.fittedPhotos.size(), photos.size());
    EXPECT_EQ(warnings.str(), "");

    // One focal length, the centre and one radial coefficient, as our zoom, two shifts and
    // distortion.
    const double fourNumbers = openCvRms(result, {9, 6},
                                         cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST |
                                             cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3);
    const double defaultModel = openCvRms(result, {9, 6}, 0);
    RecordProperty("rmsPixels", std::to_string(result.rmsPixels));
    RecordProperty("ratioToFourNumbers", std::to_string(result.rmsPixels / fourNumbers));
    RecordProperty("ratioToDefault", std::to_string(result.rmsPixels / defaultModel));
    EXPECT_LE(result.rmsPixels, 1.10 * fourNumbers);
    // Every photo is as the whole: the fit lost none of them.
    for (const PhotoMatch& photo : result.photos) {
        EXPECT_LT(photo.rmsPixels, 3.0 * result.rmsPixels) << photo.photo.file;
    }
}

// The match's outputs are the other tools' own: its ST-maps are those vantorel-stmap makes from
// the camera file it wrote, and the camera file loads into the renderer's camera.
TEST(RealPhotosTest, WritesTheMapsVantorelStmapMakesOfItsCameraFile) {
    const std::vector<std::filesystem::path> photos = test::samplePhotos();
    if (photos.size() < 2) {
        GTEST_SKIP() << "OpenCV's sample photos (opencv-doc) are not installed";
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vantorel-match-maps-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    MatchOptions options = test::sampleOptions({photos[0], photos[1], photos[2]});
    options.saveCamera = folder / "lens.txt";
    options.stmap = folder / "match.exr";
    std::ostringstream out, err;
    runMatch(options, out, err);

    stmap::StmapOptions maps;
    maps.output = folder / "stmap.exr";
    maps.loadCamera = options.saveCamera;
    maps.modulePath = options.modulePath;
    maps.width = 640;
    maps.height = 480;
    maps.filmWidth = 0.032;
    maps.filmHeight = 0.024;
    maps.quiet = true;
    stmap::runStmap(maps, out);
    EXPECT_EQ(tools::readWholeFile(folder / "match.exr"),
              tools::readWholeFile(folder / "stmap.exr"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vantorel::match
