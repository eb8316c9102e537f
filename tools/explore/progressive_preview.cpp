/*
 * Renders the explorer's live picture on one worker thread. restart increments generation_ and
 * wakes run, which renders a series for the newest generation: a sketch when the picture is wide,
 * then passes sized by passSchedule, adding into per-pixel sums and publishing their average after
 * each pass. generation_ doubles as the cancel signal. Every stage compares it with the generation
 * it started for and stops once a newer restart arrives. mutex_ guards requestedAt_, latest_,
 * waitersReleased_ and latencies_. frameLock_ is held while prepare_ runs and rays are evaluated.
 * publish stores each PNG and wakes waitForPicture callers through published_.
 */
#include "tools/explore/progressive_preview.h"

#include <algorithm>
#include <atomic>

#include "render/png_output.h"
#include "render/sampling.h"
#include "render/tracer.h"

namespace vantorel::explore {

namespace {

// Set into each ray before evaluate, so a camera that writes no filter leaves the colour
// unchanged.
constexpr double kIdentityFilter[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::size_t kLatenciesKept = 64;
// A picture wider than this is preceded by a sketch at most this wide, so that a large preview
// answers a change as soon as a small one would.
constexpr int kSketchWidth = 400;
// Linear light below which a pixel shows black in an 8-bit sRGB picture.
constexpr double kNoLight = 1e-4;

// Treats the filter as a row-major 3×3 matrix applied to the colour.
render::Color filtered(const double filter[9], render::Color c) {
    return {filter[0] * c.r + filter[1] * c.g + filter[2] * c.b,
            filter[3] * c.r + filter[4] * c.g + filter[5] * c.b,
            filter[6] * c.r + filter[7] * c.g + filter[8] * c.b};
}

} // namespace

// Traced for a total of 10: the passes are 1, 1, 2, 4 and then 2, because the 8 that comes next is
// cut to what remains. A total of 0 or less gives no passes.
std::vector<int> passSchedule(int total) {
    std::vector<int> passes;
    int done = 0;
    for (int next = 1; done < total;) {
        const int samples = std::min(next, total - done);
        passes.push_back(samples);
        done += samples;
        // The second pass repeats the first, so the picture settles before passes grow; growth
        // stops at 64 so that a pass stays short enough to give way to a change.
        if (passes.size() > 1) {
            next = std::min(next * 2, 64);
        }
    }
    return passes;
}

ProgressivePreview::ProgressivePreview(const render::Scene& scene, int width, int height,
                                       int threads, PrepareFrame prepare)
    : scene_(scene), threads_(std::max(1, threads)), prepare_(std::move(prepare)) {
    scene_.image.width = width;
    scene_.image.height = height;
    // The worker starts last, once every member it reads is initialised.
    worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ProgressivePreview::~ProgressivePreview() {
    // The stop wakes the worker's wait on changed_. The generation bump makes current() false, so
    // a pass under way quits at its next row. Joining before the members are destroyed keeps the
    // worker off freed state.
    worker_.request_stop();
    ++generation_; // abandons a pass under way
    worker_.join();
}

std::uint64_t ProgressivePreview::restart() {
    std::uint64_t generation = 0;
    {
        // generation_ and requestedAt_ change together under mutex_, so run reads a matching pair.
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        requestedAt_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
    return generation;
}

bool ProgressivePreview::current(std::uint64_t generation) const {
    // A relaxed load suffices, because the value is only compared to decide whether to stop early.
    // Helper threads call this between rows.
    return generation_.load(std::memory_order_relaxed) == generation;
}

std::optional<PreviewPicture>
ProgressivePreview::waitForPicture(std::uint64_t after, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // A timeout, or a release with no newer picture, gives none. For example, with after = 5, a
    // latest_ of sequence 6 is returned as a copy that includes its PNG.
    if (!published_.wait_for(lock, timeout,
                             [&] { return latest_.sequence > after || waitersReleased_; }) ||
        latest_.sequence <= after) {
        return std::nullopt;
    }
    return latest_;
}

void ProgressivePreview::releaseWaiters() {
    {
        std::lock_guard lock(mutex_);
        waitersReleased_ = true;
    }
    published_.notify_all();
}

std::vector<double> ProgressivePreview::firstPictureLatencies() const {
    std::lock_guard lock(mutex_);
    return latencies_;
}

void ProgressivePreview::run(std::stop_token stop) {
    // Several restarts during one series collapse into a single new series for the newest
    // generation, because only the latest value is compared with rendered.
    std::uint64_t rendered = 0;
    while (!stop.stop_requested()) {
        std::unique_lock lock(mutex_);
        // A stop also changes the generation, which must not start a series of its own.
        if (!changed_.wait(lock, stop, [&] { return generation_ != rendered; }) ||
            stop.stop_requested()) {
            return;
        }
        const std::uint64_t generation = generation_;
        const auto requested = requestedAt_;
        // The lock is dropped before rendering, so restart and waitForPicture are never blocked by
        // a series.
        lock.unlock();
        renderSeries(generation, requested);
        rendered = generation;
    }
}

void ProgressivePreview::renderSeries(std::uint64_t generation,
                                      std::chrono::steady_clock::time_point requested) {
    const render::ImageSettings& image = scene_.image;
    // A failed or abandoned sketch ends the series before any full-size work starts.
    if (image.width > kSketchWidth && !renderSketch(generation, requested)) {
        return;
    }
    // Fresh sums per series, so a new generation never mixes with the previous one.
    std::vector<render::Color> sums(static_cast<std::size_t>(image.width) * image.height);
    const std::vector<int> schedule = passSchedule(scene_.image.samplesPerPixel);
    int samples = 0;
    for (std::size_t pass = 0; pass < schedule.size(); ++pass) {
        {
            // The instance's table must stay as it is while rays of it are evaluated.
            std::lock_guard frameLock(frameLock_);
            const std::optional<PreparedFrame> frame =
                current(generation) ? prepare_() : std::nullopt;
            if (!frame || !renderPass(*frame, image, static_cast<int>(pass), schedule[pass],
                                      generation, sums)) {
                return;
            }
        }
        samples += schedule[pass];
        // Checked again after the pass, so a picture of an outdated change is not published.
        if (!current(generation)) {
            return;
        }
        publish(generation, samples, pass + 1 == schedule.size(), averaged(image, sums, samples));
        // With a sketch, the sketch already recorded this change's latency, so only unsketched
        // series note it here.
        if (pass == 0 && image.width <= kSketchWidth) {
            noteLatency(requested);
        }
    }
}

bool ProgressivePreview::renderSketch(std::uint64_t generation,
                                      std::chrono::steady_clock::time_point requested) {
    // A ceiling division. For example, width 1000 gives divisor 3 and a 333-wide sketch, and width
    // 401 gives divisor 2 and a 200-wide sketch.
    const int divisor = (scene_.image.width + kSketchWidth - 1) / kSketchWidth;
    render::ImageSettings sketch = scene_.image;
    sketch.width = std::max(1, scene_.image.width / divisor);
    sketch.height = std::max(1, scene_.image.height / divisor);
    std::vector<render::Color> sums(static_cast<std::size_t>(sketch.width) * sketch.height);
    {
        std::lock_guard frameLock(frameLock_);
        const std::optional<PreparedFrame> frame = current(generation) ? prepare_() : std::nullopt;
        if (!frame || !renderPass(*frame, sketch, 0, 1, generation, sums)) {
            return false;
        }
    }
    // The sketch counts as one sample and is never final. Its sequence still advances, so waiters
    // see it.
    publish(generation, 1, false, averaged(sketch, sums, 1));
    noteLatency(requested);
    // False tells renderSeries to skip the full-size passes.
    return current(generation);
}

render::Image ProgressivePreview::averaged(const render::ImageSettings& image,
                                           const std::vector<render::Color>& sums, int samples) {
    render::Image picture(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Samples the camera refused still count in the divisor, so they darken a pixel as
            // black would.
            picture.set(x, y,
                        sums[static_cast<std::size_t>(y) * image.width + x] * (1.0 / samples));
        }
    }
    return picture;
}

void ProgressivePreview::noteLatency(std::chrono::steady_clock::time_point requested) {
    const std::chrono::duration<double, std::milli> latency =
        std::chrono::steady_clock::now() - requested;
    std::lock_guard lock(mutex_);
    latencies_.push_back(latency.count());
    // Dropping the front keeps the newest 64 entries, oldest first.
    if (latencies_.size() > kLatenciesKept) {
        latencies_.erase(latencies_.begin());
    }
}

bool ProgressivePreview::renderPass(const PreparedFrame& frame, const render::ImageSettings& image,
                                    int pass, int samples, std::uint64_t generation,
                                    std::vector<render::Color>& sums) {
    const render::Tracer tracer(scene_);
    // Threads take whole rows from this counter, so no two threads write the same row of sums.
    std::atomic<int> nextRow{0};
    auto renderRows = [&] {
        render::PixelSamples pixel;
        // The generation is checked before each row, which is how a newer change stops a pass
        // between rows.
        for (int y = nextRow++; y < image.height && current(generation); y = nextRow++) {
            for (int x = 0; x < image.width; ++x) {
                // Each pass draws its own samples: the pass number seeds the pixel's stream.
                render::RandomStream random = render::pixelStream(
                    static_cast<std::uint64_t>(pass) + 1, frame.frame.frameNumber, x, y);
                pixel.generate(random, samples);
                render::Color sum;
                for (std::size_t s = 0; s < static_cast<std::size_t>(samples); ++s) {
                    const render::FilmPoint film = render::filmPoint(
                        image, scene_.film, x + pixel.film[s].x, y + pixel.film[s].y);
                    CameraRay ray{};
                    std::copy(std::begin(kIdentityFilter), std::end(kIdentityFilter), ray.filter);
                    if (!frame.camera.evaluate(frame.camera.instance, film.x, film.y,
                                               pixel.lens[s].x, pixel.lens[s].y, pixel.time[s],
                                               &ray)) {
                        // A refused ray adds nothing to this pixel's sum.
                        continue;
                    }
                    const render::Ray traced{
                        {ray.origin[0], ray.origin[1], ray.origin[2]},
                        {ray.direction[0], ray.direction[1], ray.direction[2]}};
                    const double time = render::sampleSceneTime(frame.frame, pixel.time[s]);
                    sum = sum + filtered(ray.filter, tracer.radiance(traced, time));
                }
                sums[static_cast<std::size_t>(y) * image.width + x] =
                    sums[static_cast<std::size_t>(y) * image.width + x] + sum;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        // The calling thread is one of the workers, so min(threads, height) threads run in all. A
        // picture 3 rows high uses at most 3.
        for (int i = 1; i < std::min(threads_, image.height); ++i) {
            helpers.emplace_back(renderRows);
        }
        // The helpers are jthreads and join at the end of this scope, so every row is finished
        // before the result is read.
        renderRows();
    }
    // A false result means the sums may be partly filled, and the caller abandons them
    // unpublished.
    return current(generation);
}

void ProgressivePreview::publish(std::uint64_t generation, int samples, bool final,
                                 const render::Image& image) {
    // The PNG is encoded before mutex_ is taken, so waiters are not held up by encoding.
    std::string png =
        render::encodePng(image, render::PngEncoding::Srgb8, render::PngEffort::Quick);
    bool empty = true;
    // The scan stops at the first lit pixel.
    for (int y = 0; y < image.height() && empty; ++y) {
        for (int x = 0; x < image.width() && empty; ++x) {
            const render::Color c = image.at(x, y);
            // Written as !(c > level) so that a NaN counts as no light.
            empty = !(c.r > kNoLight) && !(c.g > kNoLight) && !(c.b > kNoLight);
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Each publish increments the sequence by one, whatever the generation, so waiters can ask
        // for anything newer than what they last saw.
        latest_ = {latest_.sequence + 1, generation, samples, final, empty, std::move(png)};
    }
    published_.notify_all();
}

} // namespace vantorel::explore
