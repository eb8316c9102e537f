// The fit's own formulas against the loaded module's rays, over the whole film.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/match/lens_model.h"
#include "tools/match/module_lens.h"

namespace vantorel::match {
namespace {

// A lens to load into the module, named so each instance of the parameterised test carries it in
// its name.
struct LensCase {
    const char* name;
    LensParameters lens; // zoom, distortion, horizontal and vertical shift
};

class LensModelTest : public ::testing::TestWithParam<LensCase> {};

// Every 16th pixel of a 640 x 480 photo, the edges and corners included.
template <typename Visit> void forEachPixel(const Film& film, Visit visit) {
    // Both loops run up to and including the film's size, and the index is then clamped. With 640
    // columns, i reaches 640 and becomes 639, so the last column and row are always visited even
    // though 639 is not a multiple of 16.
    for (int j = 0; j <= film.rows; j += 16) {
        for (int i = 0; i <= film.columns; i += 16) {
            visit(
                PixelPoint{std::min(i, film.columns - 1) + 0.0, std::min(j, film.rows - 1) + 0.0});
        }
    }
}

TEST_P(LensModelTest, AgreesWithTheModuleToAMillionthOfAPixel) {
    const Film film{0.032, 0.024, 640, 480};
    const ModuleLens module(VANTOREL_MODULE_FILE, GetParam().lens, film);
    // The lens is read back from the module instead of taken from GetParam, so the formulas are
    // checked against the parameters the module actually holds.
    const LensParameters lens = module.lens();
    double worstForward = 0.0;
    double worstInverse = 0.0;
    forEachPixel(film, [&](PixelPoint pixel) {
        std::array<double, 3> direction{};
        ASSERT_TRUE(module.directionOf(pixel, direction));
        PixelPoint modelled;
        // projectToPixel writes two doubles starting at modelled.x, which fill x and then y.
        ASSERT_TRUE(projectToPixel(lens.data(), direction.data(), film, &modelled.x));
        worstForward =
            std::max(worstForward, std::hypot(modelled.x - pixel.x, modelled.y - pixel.y));
        PixelPoint inverted;
        // The inverse check starts from the same direction and expects pixelOf to return the pixel
        // the direction came from.
        ASSERT_TRUE(module.pixelOf(direction, inverted));
        worstInverse =
            std::max(worstInverse, std::hypot(inverted.x - pixel.x, inverted.y - pixel.y));
    });
    // An ASSERT inside the lambda returns only from that pixel's call, so the remaining pixels are
    // still visited before these totals are checked.
    EXPECT_LE(worstForward, 1e-6);
    EXPECT_LE(worstInverse, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Lenses, LensModelTest,
                         ::testing::Values(LensCase{"Pinhole", {2.0, 0.0, 0.0, 0.0}},
                                           LensCase{"WideNegativeShifted",
                                                    {1.6, -0.6, 0.05, -0.05}},
                                           LensCase{"LongFisheye", {4.0, 1.0, -0.05, 0.05}},
                                           LensCase{"HalfWay", {1.6, 0.5, 0.02, 0.03}},
                                           LensCase{"BeyondFisheye", {2.1, 1.2, -0.037, -0.011}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantorel::match
