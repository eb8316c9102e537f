// The explorer's live picture: each change of the camera starts a new series of passes, the
// first with one sample per pixel (after a smaller sketch when the picture is large) so that a
// picture follows the change at once, each further
// pass adding samples until the scene's count is reached. A newer change abandons older work
// between rows; a finished pass is published as a PNG for whoever waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_interface.h"
#include "render/frame_renderer.h"
#include "render/image.h"
#include "render/scene.h"

namespace vantorel::explore {

// One frame of the camera ready for rays: the instance was given the frame, and the table stays
// as it is until release() is called.
struct PreparedFrame {
    render::RayCamera camera;
    FrameInfo frame{};
};

struct PreviewPicture {
    std::uint64_t sequence = 0;   // grows with every picture published
    std::uint64_t generation = 0; // the change the picture shows
    int samples = 0;              // per pixel, so far
    bool final = false;           // the scene's sample count is reached
    // No pixel got light: the camera refused every ray or let none through (zoom 0 does), a
    // setting the module accepts but that makes no picture.
    bool empty = false;
    std::string png;
};

// Samples per pixel of each pass: 1, 1, 2, 4, ... and the rest, summing to total.
std::vector<int> passSchedule(int total);

class ProgressivePreview {
public:
    // prepare gives the instance the frame; it runs on the preview thread, with the frame lock
    // held, and returns none when the camera refused the frame.
    using PrepareFrame = std::function<std::optional<PreparedFrame>()>;

    // The scene is read, never changed, while the preview lives. width × height is the picture's
    // size; it covers the whole film.
    ProgressivePreview(const render::Scene& scene, int width, int height, int threads,
                       PrepareFrame prepare);
    ~ProgressivePreview();
    ProgressivePreview(const ProgressivePreview&) = delete;
    ProgressivePreview& operator=(const ProgressivePreview&) = delete;

    // Abandons what is being rendered and starts again; returns the new generation.
    std::uint64_t restart();

    // The newest change; pictures of it carry this generation.
    std::uint64_t generation() const { return generation_.load(); }

    // The newest picture once its sequence exceeds after, or none when none came within timeout.
    std::optional<PreviewPicture> waitForPicture(std::uint64_t after,
                                                 std::chrono::milliseconds timeout);

    // Wakes every waiter and makes later waits return at once, so that a server can stop
    // without waiting out its long requests. Rendering goes on.
    void releaseWaiters();

    // Held by whoever gives the instance a frame or evaluates rays of it; the preview holds it
    // for each pass.
    std::mutex& frameLock() { return frameLock_; }

    // Milliseconds from each of the latest changes to its first picture, oldest first.
    std::vector<double> firstPictureLatencies() const;

private:
    void run(std::stop_token stop);
    void renderSeries(std::uint64_t generation, std::chrono::steady_clock::time_point requested);
    bool renderSketch(std::uint64_t generation, std::chrono::steady_clock::time_point requested);
    bool renderPass(const PreparedFrame& frame, const render::ImageSettings& image, int pass,
                    int samples, std::uint64_t generation, std::vector<render::Color>& sums);
    static render::Image averaged(const render::ImageSettings& image,
                                  const std::vector<render::Color>& sums, int samples);
    void noteLatency(std::chrono::steady_clock::time_point requested);
    bool current(std::uint64_t generation) const;
    void publish(std::uint64_t generation, int samples, bool final, const render::Image& image);

    render::Scene scene_; // with the preview's picture size
    int threads_;
    PrepareFrame prepare_;

    std::mutex frameLock_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::condition_variable published_;
    std::atomic<std::uint64_t> generation_{0};
    std::chrono::steady_clock::time_point requestedAt_;
    PreviewPicture latest_;
    bool waitersReleased_ = false;
    std::vector<double> latencies_;
    std::jthread worker_;
};

} // namespace vantorel::explore
