// The renderer's OpenEXR output and overscan, read back by OpenEXR's exrheader and by a second
// reader of pixels.
#include <array>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "exr/exr_test_support.h"
#include "render/command_line.h"
#include "render/render_app.h"

namespace vantorel::render {
namespace {

namespace fs = std::filesystem;

fs::path renderTo(const std::string& name, const std::vector<std::string>& extra) {
    const fs::path path = fs::path(::testing::TempDir()) / name;
    std::vector<std::string> arguments = {
        "-o",       path.string(),        "--width", "48", "--height", "32", "--samples", "4",
        "--module", VANTOREL_MODULE_FILE, "--quiet"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::ostringstream out;
    EXPECT_EQ(runRenderer(parseCommandLine(arguments), out), 0);
    return path;
}

TEST(ExrRenderTest, HeaderHoldsWindowsTypesAndTheCamera) {
    const struct {
        std::vector<std::string> options;
        const char* window;
        const char* type;
    } cases[] = {
        {{}, "dataWindow (type box2i): (0 0) - (47 31)", "R, 16-bit floating-point"},
        {{"--overscan=25", "--exr-float"},
         "dataWindow (type box2i): (-12 -8) - (59 39)",
         "R, 32-bit floating-point"},
    };
    for (const auto& c : cases) {
        const auto header = exr_test::exrHeader(renderTo("render.exr", c.options));
        ASSERT_EQ(header.status, 0) << header.output;
        for (const char* line : {c.window, c.type, "displayWindow (type box2i): (0 0) - (47 31)",
                                 "compression (type compression): zip", "focus (type float): 3.2",
                                 "aperture (type float): 1\n", "expTime (type float): 0.0208333",
                                 "zoomFactor (type float): 3.2", "verticalShift (type float): 0.04",
                                 "distortion (type float): 0.6", "vignetting (type float): 0.9",
                                 "focalLengthMm (type float): 38.4", "filmWidthMm (type float): 36",
                                 "filmHeightMm (type float): 24", "fStop (type float): 1\n",
                                 "focusDistance (type float): 3.2"}) {
            EXPECT_NE(header.output.find(line), std::string::npos) << line << "\n" << header.output;
        }
    }
}

// A 4 x 4 matrix as exrheader prints it, entries in the file's order; NaN where it is missing.
std::array<double, 16> headerMatrix(const std::string& header, const std::string& name) {
    std::array<double, 16> m;
    m.fill(std::nan(""));
    const size_t at = header.find(name + " (type m44f):");
    if (at == std::string::npos) {
        return m;
    }
    std::istringstream entries(header.substr(header.find('(', at + name.size() + 2) + 1));
    for (double& entry : m) {
        entries >> entry;
    }
    return m;
}

// [x y z 1] times the matrix, divided by w.
std::array<double, 3> applied(const std::array<double, 16>& m, double x, double y, double z) {
    double h[4];
    for (int c = 0; c < 4; ++c) {
        h[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    }
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// The default camera stands at (0, 1, -4) and looks at (0, 0.75, 0) through a film shifted by
// 0.04 of its height, which puts the optical axis below the picture's centre; overscan leaves
// the display window, and with it the matrices, as they are.
TEST(ExrRenderTest, HeaderMatricesPlaceTheCamerasTarget) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--overscan=30"}}) {
        const auto header = exr_test::exrHeader(renderTo("matrices.exr", options));
        ASSERT_EQ(header.status, 0) << header.output;
        const auto worldToCamera = headerMatrix(header.output, "worldToCamera");
        const auto worldToNdc = headerMatrix(header.output, "worldToNDC");
        const auto eye = applied(worldToCamera, 0.0, 1.0, -4.0);
        for (double coordinate : eye) {
            EXPECT_NEAR(coordinate, 0.0, 1e-5) << header.output;
        }
        const auto target = applied(worldToCamera, 0.0, 0.75, 0.0);
        EXPECT_NEAR(target[0], 0.0, 1e-5);
        EXPECT_NEAR(target[1], 0.0, 1e-5);
        EXPECT_NEAR(target[2], std::hypot(4.0, 0.25), 1e-5);
        const auto ndc = applied(worldToNdc, 0.0, 0.75, 0.0);
        EXPECT_NEAR(ndc[0], 0.5, 1e-5) << header.output;
        EXPECT_NEAR(ndc[1], 0.54, 1e-5);
        EXPECT_NEAR(ndc[2], 1.0 / std::hypot(4.0, 0.25), 1e-5);
        // A point up and to the right of the target lands up and to the right in the picture.
        const auto upRight = applied(worldToNdc, 0.3, 1.0, 0.0);
        EXPECT_GT(upRight[0], 0.5);
        EXPECT_LT(upRight[1], 0.54);
    }
}

// With the same seed, the display window's pixels do not depend on the overscan around them.
TEST(ExrRenderTest, OverscanKeepsTheDisplayWindowsPixels) {
    const fs::path plain = renderTo("plain.exr", {"--exr-float"});
    const fs::path wide = renderTo("wide.exr", {"--exr-float", "--overscan", "20"});
    const std::string pixels = "0 0 47 0 0 31 47 31 23 15 5 28";
    const auto a = exr_test::exrPixels(plain, pixels);
    const auto b = exr_test::exrPixels(wide, pixels);
    ASSERT_EQ(a.status, 0) << a.output;
    EXPECT_EQ(a.output, b.output);
    const auto outside = exr_test::exrPixels(wide, "-10 -6 57 37");
    EXPECT_EQ(outside.status, 0) << outside.output;
}

} // namespace
} // namespace vantorel::render
