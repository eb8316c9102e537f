/*
 * Tests computeStMaps, which turns a MappedLens's distorted and undistorted ray models into
 * undistort and redistort ST maps over the layout's pixels, stored as normalised image positions
 * and read back through MapChannels. redistortedPosition rebuilds a redistort position straight
 * from the module's rays, giving each test a reference independent of the stored maps. The tests
 * check the identity without distortion, the undistort map's inversion within a millionth of the
 * image, the round trip a compositor makes by chaining the maps, the marking of pixels with no
 * preimage at extreme amounts, and identical results for different thread counts. Lens cases vary
 * distortion, shift and overscan through lensOptions.
 */
#include "tools/stmap/lens_maps.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#include "stmap_fixtures.h"

namespace vantorel::stmap_test {
namespace {

using stmap::computeStMaps;
using stmap::MappedLens;
using stmap::StMaps;

// One lens: distortion amount, horizontal and vertical shift, and overscan in percent.
struct LensCase {
    double distortion;
    double horizontalShift;
    double verticalShift;
    double overscanPercent;
};

// A label streamed with failed assertions and printed with each case's measured error.
std::string describe(const LensCase& c) {
    return "distortion " + std::to_string(c.distortion) + ", shift " +
           std::to_string(c.horizontalShift) + " " + std::to_string(c.verticalShift) +
           ", overscan " + std::to_string(c.overscanPercent);
}

// The redistort position of a film point, as the module's rays give it.
bool redistortedPosition(const MappedLens& lens, FilmPoint film, FilmPoint& position) {
    // Traces the film point out as a ray through the distorted model and back to film through the
    // undistorted one; if either step fails it returns false and leaves position unset.
    const stmap::LensMapping mapping = lens.mapping();
    CameraRay ray;
    FilmPoint image;
    if (!stmap::centralRay(mapping.distorted, film, ray) ||
        !mapping.undistorted->pointOf(ray.direction, image)) {
        return false;
    }
    position = stmap::normalisedPosition(lens.layout(), image);
    return true;
}

TEST(LensMapsTest, WithoutDistortionBothMapsAreTheIdentity) {
    // The second case adds shift and overscan, which on their own must not move any pixel away
    // from its centre.
    for (const LensCase& c : {LensCase{0, 0, 0, 0}, LensCase{0, 0.2, -0.1, 10}}) {
        const MappedLens lens(lensOptions(c.distortion, 60, 40, c.overscanPercent,
                                          c.horizontalShift, c.verticalShift));
        const StMaps maps = computeStMaps(lens.mapping(), lens.layout(), 2);
        const MapChannels undistort(lens.layout(), maps.undistortS, maps.undistortT);
        const MapChannels redistort(lens.layout(), maps.redistortS, maps.redistortT);
        const auto data = lens.layout().dataWindow();
        // The data window's bounds are inclusive.
        for (int j = data.minY; j <= data.maxY; ++j) {
            for (int i = data.minX; i <= data.maxX; ++i) {
                const FilmPoint expected = normalisedCentre(lens.layout(), i, j);
                for (const MapChannels* map : {&undistort, &redistort}) {
                    ASSERT_NEAR(map->at(i, j).x, expected.x, 1e-6) << describe(c) << i << "," << j;
                    ASSERT_NEAR(map->at(i, j).y, expected.y, 1e-6) << describe(c) << i << "," << j;
                }
            }
        }
        // Expected to be 0.024 times half the zoom factor; a zoom factor of 2 gives 0.024.
        EXPECT_NEAR(lens.focalLength(), 0.024 * lens.values().zoomFactor * 0.5, 1e-9);
    }
}

// Each undistort position, taken back through the module's rays, lands on its own pixel centre
// within a millionth of the image; no pixel of a lens in the normal range lacks a preimage.
TEST(LensMapsTest, UndistortMapInvertsTheRaysWithinAMillionthOfTheImage) {
    // Amounts inside -1...1 with shifts and overscan up to 20 %, plus 3 and ±10, which must still
    // leave no pixel without a preimage in either map.
    const LensCase cases[] = {{0.5, 0, 0, 0},      {-0.5, 0, 0, 10},   {1, 0.15, -0.1, 10},
                              {-1, -0.2, 0.25, 5}, {0.05, 0, 0.3, 20}, {3, 0, 0, 0},
                              {10, 0, 0.1, 0},     {-10, 0, 0, 0}};
    for (const LensCase& c : cases) {
        const MappedLens lens(lensOptions(c.distortion, 90, 60, c.overscanPercent,
                                          c.horizontalShift, c.verticalShift));
        const StMaps maps = computeStMaps(lens.mapping(), lens.layout(), 2);
        EXPECT_EQ(maps.undistortWithoutPreimage, 0u) << describe(c);
        EXPECT_EQ(maps.redistortWithoutPreimage, 0u) << describe(c);
        const MapChannels undistort(lens.layout(), maps.undistortS, maps.undistortT);
        const auto data = lens.layout().dataWindow();
        double worst = 0.0;
        for (int j = data.minY; j <= data.maxY; ++j) {
            for (int i = data.minX; i <= data.maxX; ++i) {
                FilmPoint back;
                // filmOf turns the stored normalised position back into a film point, which the
                // module's rays must carry to this pixel's centre; worst keeps the largest error
                // in either axis.
                ASSERT_TRUE(
                    redistortedPosition(lens, filmOf(lens.layout(), undistort.at(i, j)), back));
                const FilmPoint expected = normalisedCentre(lens.layout(), i, j);
                worst =
                    std::max({worst, std::abs(back.x - expected.x), std::abs(back.y - expected.y)});
            }
        }
        EXPECT_LT(worst, 1e-6) << describe(c);
        // Reports each case's margin in the test output.
        std::printf("%s: inverted within %.2e of the image\n", describe(c).c_str(), worst);
    }
}

// As a compositor chains them: the redistort position of each distorted pixel, looked up in
// the undistort map between its pixels, returns to that pixel's centre.
TEST(LensMapsTest, UndistortAfterRedistortReturnsEachPixelCentre) {
    const LensCase cases[] = {{0.5, 0, 0, 10}, {-0.5, 0, 0.04, 10}, {0.9, 0.1, 0, 15}};
    for (const LensCase& c : cases) {
        const MappedLens lens(lensOptions(c.distortion, 300, 200, c.overscanPercent,
                                          c.horizontalShift, c.verticalShift));
        const StMaps maps = computeStMaps(lens.mapping(), lens.layout(), 2);
        const MapChannels undistort(lens.layout(), maps.undistortS, maps.undistortT);
        const MapChannels redistort(lens.layout(), maps.redistortS, maps.redistortT);
        double worst = 0.0;
        int sampled = 0;
        // Covers the full image from 0 to width and height, not the data window.
        for (int j = 0; j < lens.layout().height; ++j) {
            for (int i = 0; i < lens.layout().width; ++i) {
                FilmPoint back;
                // sample interpolates the undistort map at the redistort position; every pixel
                // must be sampled, and the looser 1e-4 allows for the interpolation between
                // pixels.
                if (!undistort.sample(redistort.at(i, j), back)) {
                    continue;
                }
                ++sampled;
                const FilmPoint expected = normalisedCentre(lens.layout(), i, j);
                worst =
                    std::max({worst, std::abs(back.x - expected.x), std::abs(back.y - expected.y)});
            }
        }
        EXPECT_EQ(sampled, lens.layout().width * lens.layout().height) << describe(c);
        EXPECT_LT(worst, 1e-4) << describe(c);
        std::printf("%s: round trip within %.2e of the image\n", describe(c).c_str(), worst);
    }
}

// Amounts far outside -1...1 fold the mapping, through poles where the image jumps to the far
// side: some undistorted pixels may be shown by no distorted film point. Those are marked, and
// no point of their line through the axis shows them; every other pixel still inverts exactly.
TEST(LensMapsTest, PixelsWithoutPreimageAreMarkedAndReallyHaveNone) {
    const struct {
        double distortion;
        double zoom;
        bool holes;
    } cases[] = {{-30, 10, true}, {100, 0.3, false}, {-25, 2, false}};
    for (const auto& c : cases) {
        stmap::StmapOptions options = lensOptions(c.distortion, 90, 60, 20);
        options.zoomFactor = c.zoom;
        const MappedLens lens(options);
        const StMaps maps = computeStMaps(lens.mapping(), lens.layout(), 2);
        EXPECT_EQ(maps.undistortWithoutPreimage > 0, c.holes) << c.distortion;
        const MapChannels undistort(lens.layout(), maps.undistortS, maps.undistortT);
        const stmap::LensMapping mapping = stmap::withReach(lens.mapping(), lens.layout());
        uint64_t marked = 0;
        const auto data = lens.layout().dataWindow();
        for (int j = data.minY; j <= data.maxY; ++j) {
            for (int i = data.minX; i <= data.maxX; ++i) {
                // The pixel centre as a film point, the target the inversion must reach.
                const FilmPoint target = stmap::pixelCentre(lens.layout(), i, j);
                // Next to a pole the mapping is steep enough to magnify the rounding of a stored
                // 32-bit position beyond a millionth: the inversion is checked before storage.
                stmap::InversionStart start;
                FilmPoint preimage;
                // The search result must agree with the map's mark: found exactly where the pixel
                // is not marked.
                const bool found =
                    stmap::distortedPointOf(mapping, target, 1e-7 * 0.024, start, preimage);
                ASSERT_EQ(found, !undistort.marked(i, j)) << i << "," << j;
                if (found) {
                    FilmPoint back;
                    ASSERT_TRUE(redistortedPosition(lens, preimage, back));
                    const FilmPoint expected = normalisedCentre(lens.layout(), i, j);
                    EXPECT_NEAR(back.x, expected.x, 1e-6);
                    EXPECT_NEAR(back.y, expected.y, 1e-6);
                    // The stored 32-bit position must match the preimage found here, to float
                    // precision.
                    const FilmPoint stored = stmap::normalisedPosition(lens.layout(), preimage);
                    EXPECT_FLOAT_EQ(undistort.at(i, j).x, stored.x);
                    EXPECT_FLOAT_EQ(undistort.at(i, j).y, stored.y);
                    continue;
                }
                ++marked;
                // A marked pixel holds kNoPreimage in its second channel.
                EXPECT_EQ(undistort.at(i, j).y, stmap::kNoPreimage);
                // On either side of the axis, the image of the line through the target never
                // passes through the target.
                const double dx = target.x - mapping.axis.x;
                // The offset from the axis to the target fixes the direction of the line searched,
                // and its length the target's distance.
                const double dy = target.y - mapping.axis.y;
                const double radius = std::hypot(dx, dy);
                for (double sign : {1.0, -1.0}) {
                    double previous = 0.0;
                    // Steps in thousandths of the target's distance, out to 20 times that distance
                    // on each side of the axis.
                    for (int step = 1; step <= 20000; ++step) {
                        const double t = sign * step * 1e-3 * radius;
                        CameraRay ray;
                        FilmPoint image;
                        if (!stmap::centralRay(mapping.distorted,
                                               {mapping.axis.x + t * dx / radius,
                                                mapping.axis.y + t * dy / radius},
                                               ray) ||
                            !mapping.undistorted->pointOf(ray.direction, image)) {
                            // Points the rays cannot map are skipped and leave previous as it was.
                            continue;
                        }
                        // The image's distance along the target's direction from the axis,
                        // compared with the target's own distance.
                        const double along =
                            ((image.x - mapping.axis.x) * dx + (image.y - mapping.axis.y) * dy) /
                            radius;
                        // A pole, where the image jumps across the target's distance, is none.
                        const bool crossed = (along >= radius) != (previous >= radius);
                        // A crossing by less than the target's distance would pass through the
                        // target and so be a preimage; a jump by that distance or more is taken as
                        // a pole.
                        ASSERT_FALSE(crossed && std::abs(along - previous) < radius)
                            << "pixel " << i << "," << j << " has a preimage near " << t / radius
                            << " times its distance from the axis";
                        previous = along;
                    }
                }
            }
        }
        // The count of marked pixels must equal the count computeStMaps reports.
        EXPECT_EQ(marked, maps.undistortWithoutPreimage);
    }
}

TEST(LensMapsTest, ThreadCountChangesNothing) {
    const MappedLens lens(lensOptions(0.7, 64, 48, 10, 0.1, 0));
    const StMaps one = computeStMaps(lens.mapping(), lens.layout(), 1);
    // One and three threads must give identical vectors, compared exactly.
    const StMaps three = computeStMaps(lens.mapping(), lens.layout(), 3);
    EXPECT_EQ(one.undistortS, three.undistortS);
    EXPECT_EQ(one.undistortT, three.undistortT);
    EXPECT_EQ(one.redistortS, three.redistortS);
    EXPECT_EQ(one.redistortT, three.redistortT);
}

} // namespace
} // namespace vantorel::stmap_test
