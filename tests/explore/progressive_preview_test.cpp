// The preview's passes: how samples are spread over them, that they refine one picture up to the
// scene's count, and that a change abandons the work of the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "tools/explore/progressive_preview.h"

namespace vantorel::explore {
namespace {

using namespace std::chrono_literals;

TEST(PassSchedule, StartsWithOneSampleAndSumsToTheScenesCount) {
    const struct {
        int total;
        std::vector<int> passes;
    } cases[] = {
        {1, {1}},
        {2, {1, 1}},
        {5, {1, 1, 2, 1}},
        {16, {1, 1, 2, 4, 8}},
        {200, {1, 1, 2, 4, 8, 16, 32, 64, 64, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passSchedule(c.total), c.passes) << c.total;
    }
}

// A camera that looks straight ahead from the origin, taking the given wall-clock time per ray
// so that the work of a pass is known whatever the instrumentation or the machine's load.
std::atomic<int> rayMicroseconds{0};
int lookAhead(void*, double filmX, double filmY, double, double, double, CameraRay* ray) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::microseconds(rayMicroseconds.load());
    while (std::chrono::steady_clock::now() < until) {
    }
    *ray = CameraRay{{0, 0, 0}, {filmX, filmY, 0.05}, {0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    return 1;
}

render::Scene sky(int samples) {
    render::Scene scene;
    scene.image = {32, 16, samples};
    return scene;
}

ProgressivePreview::PrepareFrame aheadFrames() {
    return [] { return std::optional<PreparedFrame>(PreparedFrame{{lookAhead, nullptr}, {}}); };
}

TEST(ProgressivePreview, RefinesOnePictureUpToTheScenesSamples) {
    rayMicroseconds = 0;
    ProgressivePreview preview(sky(16), 32, 16, 2, aheadFrames());
    const std::uint64_t generation = preview.restart();
    std::vector<int> samples;
    std::uint64_t sequence = 0;
    while (auto picture = preview.waitForPicture(sequence, 10s)) {
        EXPECT_EQ(picture->generation, generation);
        samples.push_back(picture->samples);
        sequence = picture->sequence;
        if (picture->final) {
            break;
        }
    }
    // The preview keeps only its newest picture, so a busy reader may miss a pass; what it sees
    // are passes of the schedule, each with more samples than the last, ending at the scene's.
    const std::vector<int> schedule = {1, 2, 4, 8, 16};
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(std::adjacent_find(samples.begin(), samples.end(), std::greater_equal<int>()),
              samples.end())
        << ::testing::PrintToString(samples);
    for (int count : samples) {
        EXPECT_NE(std::find(schedule.begin(), schedule.end(), count), schedule.end()) << count;
    }
    EXPECT_EQ(samples.back(), 16);
}

TEST(ProgressivePreview, AChangeAbandonsThePassUnderWay) {
    using Clock = std::chrono::steady_clock;
    rayMicroseconds = 100;
    ProgressivePreview preview(sky(4096), 32, 16, 2, aheadFrames());
    const auto started = Clock::now();
    preview.restart();
    std::optional<PreviewPicture> picture = preview.waitForPicture(0, 60s);
    ASSERT_TRUE(picture);
    const auto onePass = Clock::now() - started;
    // After 16 samples comes a pass of 16 more: sixteen times the first one's work.
    while (picture && picture->samples < 16) {
        picture = preview.waitForPicture(picture->sequence, 60s);
    }
    ASSERT_TRUE(picture);
    // Well into that pass, so that the change cannot slip in between two passes.
    std::this_thread::sleep_for(onePass);

    const auto changed = Clock::now();
    const std::uint64_t second = preview.restart();
    while ((picture = preview.waitForPicture(picture->sequence, 60s)) &&
           picture->generation != second) {
    }
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->samples, 1);
    // Giving way between rows costs at most a row of the abandoned pass (two first passes' worth
    // on two threads) before the new first pass; finishing that pass would cost sixteen.
    EXPECT_LT(Clock::now() - changed, 6 * onePass);
    rayMicroseconds = 0;
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& png) {
    const auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(png.at(at)) << 24 |
                                static_cast<unsigned char>(png.at(at + 1)) << 16 |
                                static_cast<unsigned char>(png.at(at + 2)) << 8 |
                                static_cast<unsigned char>(png.at(at + 3)));
    };
    return {word(16), word(20)};
}

TEST(ProgressivePreview, ALargePictureIsAnsweredFirstWithASketchOfTheSameAspect) {
    // Slow enough rays that the sketch is read before the full picture replaces it.
    rayMicroseconds = 1;
    ProgressivePreview preview(sky(1), 800, 400, 2, aheadFrames());
    preview.restart();
    std::vector<std::pair<int, int>> sizes;
    std::uint64_t sequence = 0;
    while (auto picture = preview.waitForPicture(sequence, 30s)) {
        sizes.push_back(pngSize(picture->png));
        sequence = picture->sequence;
        EXPECT_FALSE(picture->empty); // the sky gives light
        if (picture->final) {
            break;
        }
    }
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), std::pair(400, 200));
    EXPECT_EQ(sizes.back(), std::pair(800, 400));
    rayMicroseconds = 0;
}

TEST(ProgressivePreview, StoppingAnIdlePreviewStartsNoNewSeries) {
    rayMicroseconds = 0;
    std::atomic<int> frames{0};
    {
        ProgressivePreview preview(sky(1), 32, 16, 1, [&] {
            ++frames;
            return std::optional<PreparedFrame>(PreparedFrame{{lookAhead, nullptr}, {}});
        });
        preview.restart();
        ASSERT_TRUE(preview.waitForPicture(0, 30s));
        std::this_thread::sleep_for(50ms); // the worker waits for the next change
        EXPECT_EQ(frames, 1);
    }
    EXPECT_EQ(frames, 1);
}

int refuseEveryRay(void*, double, double, double, double, double, CameraRay*) {
    return 0;
}

TEST(ProgressivePreview, APictureWithoutLightIsMarkedEmpty) {
    ProgressivePreview preview(sky(1), 32, 16, 1, [] {
        return std::optional<PreparedFrame>(PreparedFrame{{refuseEveryRay, nullptr}, {}});
    });
    preview.restart();
    const auto picture = preview.waitForPicture(0, 30s);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->empty);
}

} // namespace
} // namespace vantorel::explore
