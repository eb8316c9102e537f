// The file vantorel-stmap writes, read back by OpenEXR's own library: its compression, and
// every bit of the maps over the data window, overscan included.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "exr/exr_test_support.h"
#include "stmap/stmap_fixtures.h"
#include "tools/stmap/stmap_app.h"

namespace vantorel::stmap_test {
namespace {

TEST(MapFileTest, OpenExrReadsEveryPositionTheToolComputed) {
    // Distortion 0.5 at 70 x 50 with 10 percent overscan and a horizontal shift of 0.1, so the
    // data window reaches beyond the display window.
    stmap::StmapOptions options = lensOptions(0.5, 70, 50, 10, 0.1, 0.0);
    options.output = std::filesystem::path(testing::TempDir()) / "maps.exr";
    options.quiet = true;
    std::ostringstream ignored;
    ASSERT_EQ(stmap::runStmap(options, ignored), 0);

    // The written map file must be piz-compressed.
    const auto header = exr_test::exrHeader(*options.output);
    EXPECT_NE(header.output.find("compression (type compression): piz"), std::string::npos)
        << header.output;

    const stmap::MappedLens lens(options);
    // The maps are recomputed from the same options, and the file must hold them bit for bit.
    const stmap::StMaps maps = stmap::computeStMaps(lens.mapping(), lens.layout(), 2);
    const MapChannels undistort(lens.layout(), maps.undistortS, maps.undistortT);
    const MapChannels redistort(lens.layout(), maps.redistortS, maps.redistortT);
    const auto data = lens.layout().dataWindow();
    std::string arguments;
    for (int j = data.minY; j <= data.maxY; ++j) {
        for (int i = data.minX; i <= data.maxX; ++i) {
            // One "i j" pair per data-window pixel, row by row, so the printed lines come back in
            // the same order the loop below reads them.
            arguments += std::to_string(i) + " " + std::to_string(j) + " ";
        }
    }
    const auto pixels = exr_test::openExrPixels(*options.output, arguments);
    ASSERT_EQ(pixels.status, 0) << pixels.output;
    std::istringstream lines(pixels.output);
    for (int j = data.minY; j <= data.maxY; ++j) {
        for (int i = data.minX; i <= data.maxX; ++i) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << i << "," << j;
            float a = 0, b = 0, g = 0, r = 0;
            // The reader prints channels as A, B, G, R. R and G must equal the undistort s and t,
            // B and A the redistort s and t, compared as exact floats.
            ASSERT_EQ(std::sscanf(line.c_str(), "A=%g B=%g G=%g R=%g", &a, &b, &g, &r), 4) << line;
            ASSERT_EQ(r, undistort.at(i, j).x) << i << "," << j;
            ASSERT_EQ(g, undistort.at(i, j).y) << i << "," << j;
            ASSERT_EQ(b, redistort.at(i, j).x) << i << "," << j;
            ASSERT_EQ(a, redistort.at(i, j).y) << i << "," << j;
        }
    }
}

} // namespace
} // namespace vantorel::stmap_test
