/*
 * Carries out a rendering run from parsed options. It rejects option clashes, checks the input
 * files, builds the scene from a file or the default with command-line overrides, and connects to
 * the camera module. Then it either renders each gallery cell and lays the images out on one
 * contact sheet, or renders each selected frame and writes it to its own file. The output path,
 * the format switches and the memory are checked before any rendering. Every render goes through
 * renderWithProgress and renderThroughCamera, and a shared Totals collects rays and time for the
 * closing summary.
 */
#include "render/render_app.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "render/camera_matrices.h"
#include "render/default_scene.h"
#include "render/gallery.h"
#include "render/picture_output.h"
#include "render/scene_json.h"
#include "stand_in_host/camera_module_names.h"
#include "tools/common/frame_list.h"
#include "tools/common/memory.h"
#include "tools/common/output_file.h"
#include "tools/common/progress.h"

namespace vantorel::render {

namespace fs = std::filesystem;
using tools::checkWritable;
using tools::consoleProgress;
using tools::kStandardOutput;
using tools::ProgressReporter;
using tools::readWholeFile;
using tools::requireReadableFile;
using tools::writeWholeFile;

namespace {

// The size of a gallery cell. sceneFor sets it before the --width and --height overrides, so
// --gallery --width 300 gives 300 x 160 cells.
constexpr int kGalleryCellWidth = 240;
constexpr int kGalleryCellHeight = 160;

// Picture size, rays and time of a run, for the closing summary.
struct Totals {
    int width = 0;
    int height = 0;
    int samples = 0;
    uint64_t rays = 0;
    // Taken when a Totals is made, which is after the output and memory checks, so the summary's
    // time covers rendering and writing the pictures.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// A gallery run fixes its own frame and layout, so frame, camera-state and overscan options are
// refused with it before anything is read.
void checkCompatible(const Options& options) {
    if (options.gallery && (options.saveCamera || options.loadCamera || options.frames ||
                            options.frameList || options.skipExisting)) {
        throw CommandLineError("--gallery renders its own settings of one frame: it does not "
                               "combine with --frames, --frame-range, --skip-existing, "
                               "--save-camera or --load-camera");
    }
    if (options.gallery && options.overscanPercent > 0.0) {
        throw CommandLineError("--gallery lays out pictures of the film: it does not combine "
                               "with --overscan");
    }
}

// Overrides apply in this order: the file or default scene, then the gallery size, then each
// option given.
Scene sceneFor(const Options& options) {
    Scene scene = options.scenePath ? loadSceneFile(*options.scenePath) : defaultScene();
    if (options.gallery) {
        scene.image.width = kGalleryCellWidth;
        scene.image.height = kGalleryCellHeight;
    }
    scene.image.width = options.width.value_or(scene.image.width);
    scene.image.height = options.height.value_or(scene.image.height);
    scene.image.samplesPerPixel = options.samples.value_or(scene.image.samplesPerPixel);
    scene.animation.frames = options.frames.value_or(scene.animation.frames);
    return scene;
}

std::string defaultName(const Options& options) {
    if (options.gallery) {
        return "gallery.png";
    }
    // A scene at shots/street.json gives street.png.
    return options.scenePath ? options.scenePath->stem().string() + ".png" : "vantorel.png";
}

// The file to write (a name pattern for several frames): --output names it, or names the folder
// it goes in; out/ by default. A folder named with a trailing / is created.
fs::path outputPath(const Options& options) {
    const std::string output = options.output ? options.output->string() : "out/";
    // The standard-output name passes through untouched, with no folder made and no name added.
    if (output == kStandardOutput) {
        return output;
    }
    if (output.ends_with('/')) {
        std::error_code error;
        fs::create_directories(output, error);
        if (error) {
            throw std::runtime_error("cannot create the folder " + output + ": " + error.message());
        }
    }
    std::error_code error;
    // An existing folder named without the slash also gets the default name. If the check fails,
    // is_directory returns false and the path is taken as a file name.
    if (output.ends_with('/') || fs::is_directory(output, error)) {
        return fs::path(output) / defaultName(options);
    }
    return output;
}

// A switch of one format given for a picture of the other.
void checkFormatSwitches(const Options& options, const fs::path& output) {
    const bool openExr = isOpenExrPath(output);
    if (options.linear16 && openExr) {
        throw CommandLineError("--png16 is for PNG pictures, and " + output.string() +
                               " is OpenEXR (which holds linear half or float channels)");
    }
    if (options.exrFloat && !openExr) {
        throw CommandLineError("--exr-float is for OpenEXR pictures, and " + output.string() +
                               " is PNG");
    }
}

// Refuses, before any rendering, an output that could not take the pictures.
void checkOutput(const Options& options, const fs::path& output, int firstFrame, int frameCount,
                 size_t pictures) {
    // The checks run in this order and each may throw. Writability is tested on the first selected
    // frame's file.
    pictureEncoderFor(output);
    checkFormatSwitches(options, output);
    tools::checkStreamTakesFrames(output, pictures);
    // Picture bytes are refused on a terminal.
    if (output == kStandardOutput && isatty(STDOUT_FILENO)) {
        throw CommandLineError("-o -: standard output is a terminal; redirect it to a file or "
                               "a program");
    }
    checkWritable(tools::framePath(output, firstFrame, frameCount));
}

// Overscan is a percentage of each side, rounded: 5% of 600 x 400 is 30 and 20 pixels a side, so
// checkMemory counts a 660 x 440 picture.
Overscan overscanFor(const Options& options, const Scene& scene) {
    return {static_cast<int>(std::lround(scene.image.width * options.overscanPercent / 100.0)),
            static_cast<int>(std::lround(scene.image.height * options.overscanPercent / 100.0))};
}

PictureOptions pictureOptions(const Options& options) {
    PictureOptions picture;
    picture.linear16 = options.linear16;
    picture.exrFloat = options.exrFloat;
    return picture;
}

// Refuses, before any rendering, a picture this process has not the memory for.
void checkMemory(const fs::path& output, const Options& options, const Scene& scene) {
    const Overscan overscan = overscanFor(options, scene);
    const int width = scene.image.width + 2 * overscan.x;
    const int height = scene.image.height + 2 * overscan.y;
    tools::requireMemory(pictureMemory(output, width, height, pictureOptions(options)),
                         "a " + std::to_string(width) + " x " + std::to_string(height) +
                             " picture and its file",
                         tools::memoryRoom());
}

FrameResult renderWithProgress(CameraConnection& camera, const Scene& scene, int frame,
                               const Options& options, ProgressReporter* progress,
                               const std::string& label, Totals& totals) {
    // Left empty under --quiet. The lambda holds progress and label by reference, so it is only
    // valid within this call.
    std::function<void(double)> onProgress;
    if (progress) {
        onProgress = [&](double fraction) { progress->update(label, fraction); };
    }
    FrameResult result = renderThroughCamera(camera, scene, frame, options.seed,
                                             options.threads.value_or(defaultThreadCount()),
                                             onProgress, overscanFor(options, scene));
    // Finishing before the refused-ray check closes the progress line, so an error message starts
    // on a line of its own. Rays of a refused frame are not added to the totals.
    if (progress) {
        progress->finish();
    }
    if (result.refusedRays > 0) {
        throw CameraError("the camera wrote no ray for " + std::to_string(result.refusedRays) +
                          " of " + std::to_string(result.cameraRays) + " samples");
    }
    totals.rays += result.cameraRays;
    return result;
}

struct Summary {
    std::string pictures;
    std::string module;
    std::string focalLengthLine;
    std::string written;
};

void printSummary(std::ostream& out, const Totals& totals, const Summary& summary) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - totals.start).count();
    char rate[64];
    // The floor of 1e-9 s keeps a zero duration from dividing by zero; 9.6 million rays in 2 s
    // print as 4.80 M camera rays/s.
    std::snprintf(rate, sizeof rate, "%.2f s, %.2f M camera rays/s", seconds,
                  totals.rays / std::max(seconds, 1e-9) / 1e6);
    out << "image   " << totals.width << " x " << totals.height << ", " << totals.samples
        << " samples per pixel, " << summary.pictures << "\n"
        << "rays    " << totals.rays << " in " << rate << "\n"
        << "module  " << summary.module << "\n";
    if (!summary.focalLengthLine.empty()) {
        out << "lens    " << summary.focalLengthLine << "\n";
    }
    out << "wrote   " << summary.written << "\n";
}

std::optional<ProgressReporter> progressFor(const Options& options, bool severalTasks) {
    if (options.quiet) {
        return std::nullopt;
    }
    // When standard error is not a terminal, severalTasks picks one line per task.
    return consoleProgress(severalTasks);
}

// The camera of a rendered frame as named header attributes: OpenEXR's standard ones that
// compositing applications read, and the lens's own.
std::vector<exr::Attribute> cameraAttributes(const Scene& scene, CameraConnection& camera,
                                             const FrameInfo& frame) {
    auto real = [](double value) { return static_cast<float>(value); };
    // These are the host camera's values at the frame's time. Focus and f-stop are each written
    // under two names, and the film size goes from metres to millimetres (0.036 gives 36).
    const CameraState state = scene.camera.valueAt(frame.frameTime);
    std::vector<exr::Attribute> attributes = {
        {"focus", real(state.focusDistance)},
        {"aperture", real(state.fStop)},
        {"expTime", real(frame.exposureDuration)},
        {"fStop", real(state.fStop)},
        {"focusDistance", real(state.focusDistance)},
        {"filmWidthMm", real(scene.film.width * 1000.0)},
        {"filmHeightMm", real(scene.film.height * 1000.0)},
    };
    const char* names[] = {"zoomFactor", "horizontalShift", "verticalShift", "distortion",
                           "vignetting"};
    // names[p] is read for each p below kLensParameterCount, so the array needs that many entries,
    // in the order of kLensChannelNames.
    for (int p = 0; p < standin::kLensParameterCount; ++p) {
        attributes.push_back(
            {names[p],
             real(camera.lensChannel(standin::kLensChannelNames[p]).valueAt(frame.frameTime))});
    }
    // The module's own figure, as its panel shows it.
    const std::string line = camera.focalLengthLine();
    // The number starts at the line's first digit, so a line such as "35.2 mm" gives 35.2. With no
    // digit, the attribute is left out.
    const size_t digits = line.find_first_of("0123456789");
    if (digits != std::string::npos) {
        attributes.push_back({"focalLengthMm", real(std::strtod(line.c_str() + digits, nullptr))});
    }
    const CameraMatrices matrices = cameraMatrices(camera, frame.frameNumber);
    // Each element of the row-ordered matrix is narrowed to float, in the same order.
    auto matrix = [](const RowMatrix& m) {
        exr::Matrix44 stored;
        std::transform(m.begin(), m.end(), stored.begin(),
                       [](double value) { return static_cast<float>(value); });
        return stored;
    };
    attributes.push_back({"worldToCamera", matrix(matrices.worldToCamera)});
    attributes.push_back({"worldToNDC", matrix(matrices.worldToNdc)});
    return attributes;
}

int renderGallery(const Options& options, const Scene& scene, CameraConnection& camera,
                  const fs::path& module, std::ostream& out) {
    const fs::path output = outputPath(options);
    // The gallery writes one picture, so the output is checked as frame 0 of 1.
    checkOutput(options, output, 0, 1, 1);
    checkMemory(output, options, scene);
    Totals totals{scene.image.width, scene.image.height, scene.image.samplesPerPixel};
    std::optional<ProgressReporter> progress = progressFor(options, true);
    const std::vector<GalleryCell> cells = galleryCells(scene);
    std::vector<Image> images;
    std::vector<std::string> labels;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Each cell has its own scene, and renderThroughCamera uses the scene the camera was last
        // staged with, so staging comes first.
        camera.stage(cells[i].scene);
        const std::string label = "cell " + std::to_string(i + 1) + "/" +
                                  std::to_string(cells.size()) + " " + cells[i].label;
        images.push_back(renderWithProgress(camera, cells[i].scene, 0, options,
                                            progress ? &*progress : nullptr, label, totals)
                             .image);
        labels.push_back(cells[i].label);
    }
    // All cell images stay in memory until the sheet is laid out in kGalleryColumns columns and
    // written once.
    writePicture(contactSheet(images, labels, kGalleryColumns), output, pictureOptions(options));
    if (!options.quiet) {
        printSummary(out, totals,
                     {std::to_string(cells.size()) + " gallery cells", module.string(),
                      camera.focalLengthLine(), output.string()});
    }
    return 0;
}

// 1 gives "1 frame"; 0 and 3 give "0 frames" and "3 frames".
std::string countOf(size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

int renderFrames(const Options& options, const Scene& scene, CameraConnection& camera,
                 const fs::path& module, std::ostream& out) {
    const std::vector<int> frames =
        tools::selectedFrames(options.frameList, scene.animation.frames);
    // The camera is staged and any saved state is loaded before the output checks. The state is
    // saved only after those checks pass, but before rendering.
    camera.stage(scene);
    if (options.loadCamera) {
        camera.loadState(readWholeFile(*options.loadCamera), options.loadCamera->string());
    }
    const int frameCount = scene.animation.frames;
    const fs::path output = outputPath(options);
    checkOutput(options, output, frames.front(), frameCount, frames.size());
    checkMemory(output, options, scene);
    if (options.saveCamera) {
        writeWholeFile(*options.saveCamera, camera.saveState());
    }
    Totals totals{scene.image.width, scene.image.height, scene.image.samplesPerPixel};
    std::optional<ProgressReporter> progress = progressFor(options, frames.size() > 1);
    std::vector<fs::path> written;
    size_t skipped = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const fs::path path = tools::framePath(output, frames[i], frameCount);
        // Only an existing regular file is skipped; a stream is always written.
        if (options.skipExisting && !tools::isStream(path) && fs::is_regular_file(path)) {
            ++skipped;
            continue;
        }
        // With several frames, the label also counts them, as in "frame 12 (3/5)".
        std::string label = "frame " + std::to_string(frames[i]);
        if (frames.size() > 1) {
            label += " (" + std::to_string(i + 1) + "/" + std::to_string(frames.size()) + ")";
        }
        const FrameResult result = renderWithProgress(
            camera, scene, frames[i], options, progress ? &*progress : nullptr, label, totals);
        PictureOptions picture = pictureOptions(options);
        const Overscan overscan = overscanFor(options, scene);
        picture.overscanX = overscan.x;
        picture.overscanY = overscan.y;
        // result.frame is the frame information the camera gave for this render.
        picture.attributes = cameraAttributes(scene, camera, result.frame);
        writePicture(result.image, path, picture);
        written.push_back(path);
    }
    // --quiet ends the run here, with no summary.
    if (options.quiet) {
        return 0;
    }
    if (written.empty()) {
        // The panel's focal length follows the frame the camera was last given.
        camera.beginFrame(frames.front());
    }
    // With --skip-existing the summary reads, for example, "2 frames written, 3 skipped (already
    // there)".
    printSummary(out, totals,
                 {countOf(written.size(), "frame") +
                      (options.skipExisting
                           ? " written, " + std::to_string(skipped) + " skipped (already there)"
                           : ""),
                  module.string(), camera.focalLengthLine(), tools::writtenFilesText(written)});
    return 0;
}

} // namespace

FrameResult renderThroughCamera(CameraConnection& camera, const Scene& scene, int frame,
                                uint64_t seed, int threads,
                                const std::function<void(double)>& onProgress, Overscan overscan) {
    FrameRequest request;
    request.scene = &scene;
    // The camera is told the frame first and then asked for its ray camera. The request keeps only
    // a pointer to scene, so scene must outlive renderFrame.
    request.frame = camera.beginFrame(frame);
    request.camera = camera.rayCamera();
    request.seed = seed;
    request.threads = threads;
    request.onProgress = onProgress;
    request.overscanX = overscan.x;
    request.overscanY = overscan.y;
    FrameResult result = renderFrame(request);
    // The camera's frame information goes back with the result, for the caller's header
    // attributes.
    result.frame = request.frame;
    return result;
}

int sceneFrameCount(const Options& options) {
    // Reads and parses the scene file again on every call.
    return sceneFor(options).animation.frames;
}

int runRenderer(const Options& options, std::ostream& out) {
    // Clashing options are refused first, then every named input file must be readable, all before
    // the scene is parsed or the camera module is opened. std::optional(module) lets the module
    // path share the loop with the optional paths.
    checkCompatible(options);
    const fs::path module = options.modulePath.value_or(defaultModulePath());
    for (const auto& input : {options.scenePath, options.loadCamera, std::optional(module)}) {
        if (input) {
            requireReadableFile(*input);
        }
    }
    const Scene scene = sceneFor(options);
    CameraConnection camera(module);
    return options.gallery ? renderGallery(options, scene, camera, module, out)
                           : renderFrames(options, scene, camera, module, out);
}

} // namespace vantorel::render
