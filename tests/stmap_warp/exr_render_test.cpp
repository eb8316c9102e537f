// The renderer's OpenEXR output and overscan, read back by OpenEXR's exrheader and by a second
// reader of pixels.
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
