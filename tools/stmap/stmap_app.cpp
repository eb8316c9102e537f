#include "tools/stmap/stmap_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "exr/exr_file.h"
#include "tools/stmap/map_file.h"
#include "tools/stmap/mapped_lens.h"

namespace vantorel::stmap {

namespace {

std::vector<exr::Attribute> headerAttributes(const StmapOptions& options,
                                             const MappedLens& mapped) {
    const LensValues& lens = mapped.values();
    const MapLayout& layout = mapped.layout();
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
    if (options.scenePath) {
        attributes.push_back({"frame", real(mapped.frame())});
    }
    return attributes;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printSummary(std::ostream& out, const MappedLens& mapped, const StMaps& maps,
                  double mapSeconds, double fileSeconds, const std::filesystem::path& path) {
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
    out << "holes   " << maps.undistortWithoutPreimage << " undistort and "
        << maps.redistortWithoutPreimage << " redistort pixels without preimage\n";
    std::snprintf(line, sizeof line, "time    %.3f s maps, %.3f s file\n", mapSeconds, fileSeconds);
    out << line << "wrote   " << path.string() << "\n";
}

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

void checkOutput(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (lowercase(path.extension().string()) != ".exr") {
        throw OutputError("cannot write " + name + ": ST-maps are OpenEXR files; name it .exr");
    }
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw OutputError("cannot write " + name + ": it exists and is not a regular file" +
                          (std::filesystem::is_directory(status) ? " (a folder)" : ""));
    }
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, error)) {
        throw OutputError("cannot write " + name + ": the folder " + folder.string() +
                          " does not exist");
    }
    // The file is written beside its name and renamed into place: the folder must take a file.
    std::filesystem::path probe = path;
    probe += ".partial";
    const bool probeExisted = std::filesystem::exists(probe, error);
    const bool writable = static_cast<bool>(std::ofstream(probe, std::ios::app));
    if (!probeExisted) {
        std::filesystem::remove(probe, error);
    }
    if (!writable) {
        throw OutputError("cannot write " + name + ": the folder " + folder.string() +
                          " does not take new files");
    }
}

int runStmap(const StmapOptions& options, std::ostream& out) {
    const std::filesystem::path& output = *options.output;
    checkOutput(output);
    const MappedLens lens(options);
    const MapLayout& layout = lens.layout();

    const auto mapStart = std::chrono::steady_clock::now();
    const int threads = options.threads.value_or(
        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    StMaps maps = computeStMaps(lens.mapping(), layout, threads);
    const double mapSeconds = secondsSince(mapStart);

    const StMaps counts{
        {}, {}, {}, {}, maps.undistortWithoutPreimage, maps.redistortWithoutPreimage};
    const auto fileStart = std::chrono::steady_clock::now();
    writeWholeFile(output, exr::encodeExr(mapPicture(std::move(maps), layout,
                                                     headerAttributes(options, lens))));
    const double fileSeconds = secondsSince(fileStart);
    if (!options.quiet) {
        printSummary(out, lens, counts, mapSeconds, fileSeconds, output);
    }
    return 0;
}

} // namespace vantorel::stmap
