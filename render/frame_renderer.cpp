/*
 * renderFrame builds one FrameWork, starts between 1 and picture-height worker threads that each
 * claim rows from a shared atomic counter, and meanwhile waits on a condition variable, reporting
 * progress about every 100 ms. Each pixel draws its samples from a random stream built only from
 * the seed, the frame number and the pixel's coordinates. Each sample's film point, lens offset
 * and time fraction go through the camera's evaluate; refused rays are counted and skipped, and
 * the rest are traced at the matching scene time, filtered by the ray's matrix and averaged.
 * Clearing the thread vector joins the workers before result moves the image out.
 */
#include "render/frame_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "render/sampling.h"
#include "render/tracer.h"

namespace vantorel::render {

FilmPoint filmPoint(const ImageSettings& image, const FilmSettings& film, double x, double y) {
    // x and y are in pixels; on a 600 by 400 picture with 0.036 by 0.024 film, x = 300 gives 0, x
    // = 0 gives -0.018 and y = 0 gives +0.012, the top edge.
    return {(x / image.width - 0.5) * film.width, (0.5 - y / image.height) * film.height};
}

double sampleSceneTime(const FrameInfo& frame, double timeFraction) {
    const int n = 4 * frame.motionSteps;
    if (n <= 0) {
        return frame.exposureStart;
    }
    // With motionSteps 2, n = 8; a fraction of 0.3 gives floor(2.4) = 2, a quarter of the way into
    // the exposure, and a fraction of 1 gives 8, its end, so there are n + 1 possible times.
    const double index = std::clamp(std::floor(timeFraction * n), 0.0, static_cast<double>(n));
    return frame.exposureStart + frame.exposureDuration * (index / n);
}

int defaultThreadCount() {
    // hardware_concurrency returns 0 when the count is unknown, hence at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Row-major 3 by 3. Every ray starts with this matrix, so a camera that writes no filter leaves
// the colour as it is.
constexpr double kIdentityFilter[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Color filtered(const double filter[9], Color c) {
    return {filter[0] * c.r + filter[1] * c.g + filter[2] * c.b,
            filter[3] * c.r + filter[4] * c.g + filter[5] * c.b,
            filter[6] * c.r + filter[7] * c.g + filter[8] * c.b};
}

// What one worker needs, shared by all of them; rows are handed out from an atomic counter.
class FrameWork {
public:
    // tracer_ is built from scene_, which works only because scene_ is declared before it. request
    // must outlive this object. A 600 by 400 picture with overscan 30 and 20 gives a 660 by 440
    // image.
    explicit FrameWork(const FrameRequest& request)
        : request_(request), scene_(*request.scene), tracer_(scene_),
          image_(scene_.image.width + 2 * request.overscanX,
                 scene_.image.height + 2 * request.overscanY) {}

    void renderRows() {
        PixelSamples samples;
        uint64_t refused = 0;
        // Pixels are rendered in the coordinates of the picture without overscan (negative or
        // beyond its size in the overscan), so that its own pixels come out the same.
        for (int y = nextRow_++; y < image_.height(); y = nextRow_++) {
            for (int x = 0; x < image_.width(); ++x) {
                image_.set(
                    x, y,
                    renderPixel(x - request_.overscanX, y - request_.overscanY, samples, refused));
            }
            finishRow();
        }
        // Each worker counts its refusals locally and adds them to the shared counter once.
        refused_ += refused;
    }

    // Waits for the workers, reporting progress meanwhile.
    void awaitRows(const std::function<void(double)>& onProgress) {
        std::unique_lock lock(mutex_);
        const int height = image_.height();
        // Whenever the wait times out with rows unfinished, progress is reported; onProgress runs
        // with mutex_ held, so any worker finishing a row waits until it returns.
        while (!rowsDone_.wait_for(lock, std::chrono::milliseconds(100),
                                   [&] { return finishedRows_ == height; })) {
            if (onProgress) {
                onProgress(static_cast<double>(finishedRows_) / height);
            }
        }
        if (onProgress) {
            onProgress(1.0);
        }
    }

    FrameResult result() {
        // Counts every sample of the overscanned image, refused ones included; the casts keep the
        // product from overflowing int.
        const uint64_t rays = static_cast<uint64_t>(image_.width()) * image_.height() *
                              static_cast<uint64_t>(scene_.image.samplesPerPixel);
        // Moves the image out, so result is meant to be called once, after awaitRows.
        return {std::move(image_), rays, refused_};
    }

private:
    Color renderPixel(int x, int y, PixelSamples& samples, uint64_t& refused) const {
        const int count = scene_.image.samplesPerPixel;
        RandomStream random = pixelStream(request_.seed, request_.frame.frameNumber, x, y);
        samples.generate(random, count);
        Color sum;
        for (size_t s = 0; s < static_cast<size_t>(count); ++s) {
            const FilmPoint film =
                filmPoint(scene_.image, scene_.film, x + samples.film[s].x, y + samples.film[s].y);
            CameraRay ray{};
            std::copy(std::begin(kIdentityFilter), std::end(kIdentityFilter), ray.filter);
            // evaluate returns 0 when it wrote no ray; that sample is skipped but still counts in
            // the division below, so it adds black.
            if (!request_.camera.evaluate(request_.camera.instance, film.x, film.y,
                                          samples.lens[s].x, samples.lens[s].y, samples.time[s],
                                          &ray)) {
                ++refused;
                continue;
            }
            const Ray traced{{ray.origin[0], ray.origin[1], ray.origin[2]},
                             {ray.direction[0], ray.direction[1], ray.direction[2]}};
            // Uses the same time fraction the camera was given, so objects are frozen at the
            // camera's instant.
            const double time = sampleSceneTime(request_.frame, samples.time[s]);
            sum = sum + filtered(ray.filter, tracer_.radiance(traced, time));
        }
        return sum * (1.0 / count);
    }

    void finishRow() {
        {
            std::lock_guard lock(mutex_);
            // The counter changes under the mutex so that the waiting predicate never misses an
            // update; notify happens after unlocking.
            ++finishedRows_;
        }
        rowsDone_.notify_one();
    }

    const FrameRequest& request_;
    const Scene& scene_;
    Tracer tracer_;
    Image image_;
    std::atomic<int> nextRow_{0};
    std::atomic<uint64_t> refused_{0};
    std::mutex mutex_;
    std::condition_variable rowsDone_;
    int finishedRows_ = 0;
};

} // namespace

FrameResult renderFrame(const FrameRequest& request) {
    FrameWork work(request);
    std::vector<std::jthread> workers;
    // Capped at the scene's height, not the overscanned height; a request of 0 or less still
    // starts one thread.
    const int threads = std::clamp(request.threads, 1, request.scene->image.height);
    for (int i = 0; i < threads; ++i) {
        // work outlives the threads because clearing the vector joins every jthread before work is
        // destroyed.
        workers.emplace_back([&work] { work.renderRows(); });
    }
    work.awaitRows(request.onProgress);
    workers.clear();
    return work.result();
}

} // namespace vantorel::render
