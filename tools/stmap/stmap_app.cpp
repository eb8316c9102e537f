/*
 * Writes ST-map files for one or more frames of a camera module's lens and reports what it did.
 * runStmap checks the inputs and the first output, then for each frame not skipped builds a
 * MappedLens, checks memory, computes the maps on worker threads and writes them with header
 * attributes. A MapRun gathers hole counts, times, paths and skips across frames, and keeps the
 * first written frame's lens for the summary.
 */
#include "tools/stmap/stmap_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "exr/exr_file.h"
#include "render/scene_json.h"
#include "tools/common/frame_list.h"
#include "tools/common/memory.h"
#include "tools/common/output_file.h"
#include "tools/stmap/mapped_lens.h"

namespace vantorel::stmap {

namespace {

std::vector<exr::Attribute> headerAttributes(const StmapOptions& options,
                                             const MappedLens& mapped) {
    const LensValues& lens = mapped.values();
    const MapLayout& layout = mapped.layout();
    // Header values are written as 32-bit floats, so doubles such as the shifts lose precision
    // there.
    auto real = [](double value) { return static_cast<float>(value); };
    std::vector<exr::Attribute> attributes = {
        {"software", std::string("vantorel-stmap " VANTOREL_VERSION)},
        {"stmapChannels", std::string("R,G undistort: distorted-image position of each "
                                      "undistorted pixel; B,A redistort: undistorted-image "
                                      "position of each distorted pixel")},
        {"stmapPositions", std::string("s=(i+0.5)/W, t=1-(j+0.5)/H over the display window, "
                                       "(0,0) bottom-left, (1,1) top-right")},
        {"stmapNoPreimage", kNoPreimage},
        {"zoomFactor", real(lens.zoomFactor)},
        {"horizontalShift", real(lens.horizontalShift)},
        {"verticalShift", real(lens.verticalShift)},
        {"distortion", real(lens.distortion)},
        {"vignetting", real(lens.vignetting)},
        {"filmWidthMm", real(layout.filmWidth * 1000.0)},
        {"filmHeightMm", real(layout.filmHeight * 1000.0)},
        {"focalLengthMm", real(mapped.focalLength() * 1000.0)},
        {"overscanPercent", real(options.overscanPercent)},
    };
    // Without a scene only frame 0 of a constant lens is mapped, so the frame attribute is written
    // only when a scene supplies frames.
    if (options.scenePath) {
        attributes.push_back({"frame", real(mapped.frame())});
    }
    return attributes;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a run did, for its summary.
struct MapRun {
    std::unique_ptr<MappedLens> firstLens; // of the first frame written
    long long undistortHoles = 0;
    long long redistortHoles = 0;
    double mapSeconds = 0.0;
    double fileSeconds = 0.0;
    std::vector<std::filesystem::path> written;
    size_t skipped = 0;
};

// The frames a run maps, and the frame count their files are numbered for: a list names each
// frame's file, one frame (a constant lens, --frame) is the output itself.
struct FrameSequence {
    std::vector<int> frames;
    int naming = 1;
};

// Without a scene this gives frame 0, named 1. With a list selecting three frames of a 24-frame
// scene, those three, named for 24. Otherwise the one --frame value, 0 if absent, is checked
// against the scene's count and named 1.
FrameSequence framesToMap(const StmapOptions& options) {
    if (!options.scenePath) {
        return {{0}, 1};
    }
    const int count = sceneFrameCount(*options.scenePath);
    if (options.frameList) {
        return {tools::selectedFrames(options.frameList, count), count};
    }
    return {tools::selectedFrames(std::vector<int>{options.frame.value_or(0)}, count, "--frame"),
            1};
}

// Refuses, before any work, maps this process has not the memory for.
void checkMemory(const MapLayout& layout) {
    // The four float maps; the encoder's blocks, the file it assembles and the copy returned,
    // each at most the size of the maps.
    constexpr std::uint64_t kPerPixel = 4 * sizeof(float) * 4;
    const exr::Box data = layout.dataWindow();
    // Each pixel needs four floats in up to four copies, 64 bytes: for 1920 x 1080 with 10%
    // overscan the data window is 2304 x 1296, 2,985,984 pixels, so about 191 MB are asked for.
    tools::requireMemory(static_cast<std::uint64_t>(data.width()) *
                             static_cast<std::uint64_t>(data.height()) * kPerPixel,
                         "maps of " + std::to_string(data.width()) + " x " +
                             std::to_string(data.height()) + " pixels and their file",
                         tools::memoryRoom());
}

void writeMaps(const StmapOptions& options, const std::filesystem::path& path, int threads,
               MapRun& run) {
    // A fresh MappedLens for each frame: its constructor stages the scene and gives the instance
    // that frame, so no instance state carries from one frame to the next.
    auto lens = std::make_unique<MappedLens>(options);
    checkMemory(lens->layout());
    const auto mapStart = std::chrono::steady_clock::now();
    // The mapping points into the lens's undistorted film, so lens must outlive this call; it
    // does, being held to the end of writeMaps or moved into run.
    StMaps maps = computeStMaps(lens->mapping(), lens->layout(), threads);
    run.mapSeconds += secondsSince(mapStart);
    run.undistortHoles += maps.undistortWithoutPreimage;
    run.redistortHoles += maps.redistortWithoutPreimage;
    const auto fileStart = std::chrono::steady_clock::now();
    tools::writeWholeFile(path, exr::encodeExr(mapPicture(std::move(maps), lens->layout(),
                                                   headerAttributes(options, *lens))));
    run.fileSeconds += secondsSince(fileStart);
    run.written.push_back(path);
    // Only the first written frame's lens is kept; later ones are destroyed when this call
    // returns.
    if (!run.firstLens) {
        run.firstLens = std::move(lens);
    }
}

void printSummary(std::ostream& out, const StmapOptions& options, const FrameSequence& sequence,
                  const MapRun& run) {
    std::unique_ptr<MappedLens> firstFrame;
    // No lens was kept when skipExisting skipped every frame.
    if (!run.firstLens) {
        // Every file was there: the lens is still the camera's, at the first frame asked for.
        StmapOptions first = options;
        first.frame = sequence.frames.front();
        firstFrame = std::make_unique<MappedLens>(first);
    }
    const MappedLens& mapped = run.firstLens ? *run.firstLens : *firstFrame;
    const LensValues& lens = mapped.values();
    const MapLayout& layout = mapped.layout();
    const double focalLength = mapped.focalLength();
    char line[256];
    const exr::Box data = layout.dataWindow();
    std::snprintf(line, sizeof line, "maps    %d x %d, data window %d x %d (overscan %d, %d)\n",
                  layout.width, layout.height, data.width(), data.height(), layout.overscanX,
                  layout.overscanY);
    out << line;
    std::snprintf(line, sizeof line,
                  "lens    zoom %g, shift %g %g, distortion %g; film %g x %g mm, focal length "
                  "%.2f mm\n",
                  lens.zoomFactor, lens.horizontalShift, lens.verticalShift, lens.distortion,
                  layout.filmWidth * 1000.0, layout.filmHeight * 1000.0, focalLength * 1000.0);
    out << line;
    out << "holes   " << run.undistortHoles << " undistort and " << run.redistortHoles
        << " redistort pixels without preimage\n";
    if (options.frameList || options.skipExisting) {
        out << "frames  " << run.written.size() << " written, " << run.skipped
            << " skipped (already there)\n";
    }
    std::snprintf(line, sizeof line, "time    %.3f s maps, %.3f s file\n", run.mapSeconds,
                  run.fileSeconds);
    out << line << "wrote   " << tools::writtenFilesText(run.written) << "\n";
}

} // namespace

void checkOutput(const std::filesystem::path& path) {
    tools::checkWritable(path);
}

int sceneFrameCount(const std::filesystem::path& scene) {
    return render::loadSceneFile(scene).animation.frames;
}

int runStmap(const StmapOptions& options, std::ostream& out) {
    // Both inputs are checked before the first frame, so an unreadable file fails before any map
    // is computed.
    for (const auto& input : {options.scenePath, options.loadCamera}) {
        if (input) {
            tools::requireReadableFile(*input);
        }
    }
    const FrameSequence sequence = framesToMap(options);
    tools::checkStreamTakesFrames(*options.output, sequence.frames.size());
    // Only the first frame's path is checked up front; a later path that cannot be written makes
    // writeWholeFile throw after earlier frames are already written.
    checkOutput(tools::framePath(*options.output, sequence.frames.front(), sequence.naming));
    // hardware_concurrency may return 0, so at least one thread is used.
    const int threads = options.threads.value_or(
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    MapRun run;
    for (const int frame : sequence.frames) {
        const std::filesystem::path path =
            tools::framePath(*options.output, frame, sequence.naming);
        // Only an existing regular file counts as done.
        if (options.skipExisting && std::filesystem::is_regular_file(path)) {
            ++run.skipped;
            continue;
        }
        // A copy per frame carries its frame number into MappedLens and the header, leaving
        // options unchanged for the summary.
        StmapOptions single = options;
        single.frame = frame;
        writeMaps(single, path, threads, run);
    }
    if (!options.quiet) {
        printSummary(out, options, sequence, run);
    }
    // Failures reach the caller as exceptions, so the return is always success.
    return 0;
}

} // namespace vantorel::stmap
