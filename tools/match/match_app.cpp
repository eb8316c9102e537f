/*
 * Runs the match from parsed options. checkFiles first refuses unreadable photos, an absent report
 * folder, unwritable outputs and outputs that collide. findBoards then reads the photos and calls
 * back once with the first photo's size, so filmOf can refuse a wrong aspect before any board is
 * searched; the fit follows only when two boards are found. measureThroughModule replaces the
 * fitted lens with the module's own values and measures the errors through it. runMatch writes
 * outputs only after matchLens has returned, so a throw during the match leaves nothing written.
 */
#include "tools/match/match_app.h"

#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "render/camera_connection.h"
#include "tools/common/output_file.h"
#include "tools/match/match_output.h"
#include "tools/match/module_lens.h"
#include "tools/stmap/stmap_app.h"

namespace vantorel::match {

namespace {

// The files the run would write, each named with the option that asks for it.
std::vector<std::pair<std::filesystem::path, std::string>> outputsOf(const MatchOptions& options) {
    std::vector<std::pair<std::filesystem::path, std::string>> outputs;
    if (options.saveCamera) {
        outputs.emplace_back(*options.saveCamera, "--save-camera");
    }
    // JSON sent to standard output writes no file, so it takes no part in the checks.
    if (options.json && *options.json != tools::kStandardOutput) {
        outputs.emplace_back(*options.json, "--json");
    }
    if (options.stmap) {
        outputs.emplace_back(*options.stmap, "--stmap");
    }
    if (options.report) {
        // There is one picture per photo, named from its index among all the photos, followed by
        // the residual plot.
        for (size_t index = 0; index < options.photos.size(); ++index) {
            outputs.emplace_back(*options.report / reportPictureName(index, options.photos.size(),
                                                                     options.photos[index]),
                                 "--report");
        }
        outputs.emplace_back(*options.report / kResidualPlotName, "--report");
    }
    return outputs;
}

// A file that would be written twice, or written over a photo, loses what was there. Devices
// and FIFOs are written through and may take several outputs.
void refuseOverlaps(const MatchOptions& options,
                    const std::vector<std::pair<std::filesystem::path, std::string>>& outputs) {
    // Photos go in first, so an output landing on one is reported as a photo; two photos with the
    // same path simply share one entry.
    std::map<std::filesystem::path, std::string> taken;
    for (const std::filesystem::path& photo : options.photos) {
        taken.emplace(std::filesystem::weakly_canonical(photo), "a photo");
    }
    for (const auto& [path, option] : outputs) {
        // status follows links; existing targets that are not regular files, such as devices and
        // FIFOs, are left out of the clash check.
        const std::filesystem::file_status status = std::filesystem::status(path);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            continue;
        }
        const auto [earlier, added] =
            taken.emplace(std::filesystem::weakly_canonical(path), option);
        if (!added) {
            throw MatchError(
                path.string() + ": " + option + " would write over " +
                (earlier->second == "a photo" ? "a photo" : "the file of " + earlier->second) +
                "; give each output a name of its own");
        }
    }
}

// Photos and outputs are checked before any photo is decoded, so that a mistyped name costs
// nothing and a failure leaves no outputs half written.
void checkFiles(const MatchOptions& options) {
    for (const std::filesystem::path& photo : options.photos) {
        tools::requireReadableFile(photo);
    }
    if (options.report && !std::filesystem::is_directory(*options.report)) {
        throw MatchError(options.report->string() + ": not an existing folder for the report");
    }
    const auto outputs = outputsOf(options);
    for (const auto& output : outputs) {
        tools::checkWritable(output.first);
    }
    // Overlaps are checked last, after every output is known to be writable.
    refuseOverlaps(options, outputs);
}

// Photos are announced one by one once the run has taken a second.
PhotoProgress progressAfterASecond(const MatchOptions& options, size_t count, std::ostream& err) {
    // The clock starts when the callback is made, just before the photos are read; err is held by
    // reference and must outlive the reading.
    const auto start = std::chrono::steady_clock::now();
    return [start, count, &err, quiet = options.quiet](size_t index, const BoardPhoto& photo) {
        // Photos handled within the first second print nothing, so quick runs stay silent.
        if (quiet || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            return;
        }
        err << "vantorel-match: photo " << index + 1 << " of " << count << ", "
            << photo.file.string() << (photo.corners ? ": board found" : ": no board") << '\n';
    };
}

Film filmOf(const MatchOptions& options, int columns, int rows) {
    Film film;
    film.columns = columns;
    film.rows = rows;
    film.height = options.filmHeight;
    const double aspect = static_cast<double>(columns) / rows;
    film.width = options.filmWidth.value_or(options.filmHeight * aspect);
    // The width must match the photos' aspect to within 0.1%. For 6000 x 4000 pixels and a height
    // of 0.024, the default width is 0.036, while 0.035 gives 0.035 / 0.024 / 1.5 ≈ 0.972 and is
    // refused.
    if (std::abs(film.width / film.height / aspect - 1.0) > 1e-3) {
        std::ostringstream text;
        text << "--film-width=" << film.width << " and --film-height=" << film.height
             << " make an aspect of " << film.width / film.height << ", where the photos ("
             << columns << " x " << rows << " pixels) have " << aspect << "; pixels are square";
        throw MatchError(text.str());
    }
    return film;
}

std::string photosWithoutBoard(const PhotoSet& photos) {
    std::string names;
    for (const BoardPhoto& photo : photos.photos) {
        if (!photo.corners) {
            // Builds a comma-separated list of the photos where no board was found.
            names += (names.empty() ? "" : ", ") + photo.file.string();
        }
    }
    return names;
}

void requireTwoBoards(const MatchOptions& options, const PhotoSet& photos, std::ostream& err) {
    size_t found = 0;
    for (const BoardPhoto& photo : photos.photos) {
        found += photo.corners ? 1 : 0;
    }
    const std::string board =
        std::to_string(options.board.columns) + "x" + std::to_string(options.board.rows);
    // This is checked before fitLens's own check, so the error names the photos and points at
    // --board.
    if (found < 2) {
        throw MatchError("a board of " + board + " inner corners was found in " +
                         std::to_string(found) + " photo(s); the match needs two. None in: " +
                         photosWithoutBoard(photos) + " (is --board right?)");
    }
    // When some but not all photos have a board, the run goes on with a warning naming the skipped
    // ones.
    if (found < photos.photos.size()) {
        err << "vantorel-match: warning: no board of " << board
            << " inner corners in, and so skipped: " << photosWithoutBoard(photos) << '\n';
    }
}

double distance(PixelPoint a, PixelPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Every corner through the module's rays; the sums of squares give the RMS errors.
void measureThroughModule(const MatchOptions& options,
                          const std::vector<std::array<double, 3>>& corners, MatchResult& result) {
    // The module is built from the fitted lens and the film; its path defaults to the render
    // module's default path.
    const ModuleLens module(options.modulePath.value_or(render::defaultModulePath()),
                            result.fit.lens, result.film);
    // The camera is what the module holds, its channels rounding the fit's values.
    result.fit.lens = module.lens();
    double sum = 0.0;
    size_t count = 0;
    // Pose k belongs to photo fittedPhotos[k], so errors are written into that photo's entry;
    // photos without a board keep empty projections and zero errors.
    for (size_t k = 0; k < result.fit.fittedPhotos.size(); ++k) {
        PhotoMatch& photo = result.photos[result.fit.fittedPhotos[k]];
        double photoSum = 0.0;
        const std::vector<PixelPoint>& found = *photo.photo.corners;
        for (size_t c = 0; c < corners.size(); ++c) {
            PixelPoint projected;
            // A corner the module cannot map to a pixel stops the run instead of being left out of
            // the RMS.
            if (!module.pixelOf(cameraPoint(result.fit.poses[k], corners[c]), projected)) {
                throw MatchError(photo.photo.file.string() +
                                 ": a corner lies where the matched camera shows nothing");
            }
            const double error = distance(projected, found[c]);
            photo.projected.push_back(projected);
            photoSum += error * error;
            photo.maxPixels = std::max(photo.maxPixels, error);
        }
        // This is the RMS over the photo's corners: errors of 3 and 4 pixels on two corners give
        // sqrt((9 + 16) / 2) ≈ 3.54.
        photo.rmsPixels = std::sqrt(photoSum / corners.size());
        result.maxPixels = std::max(result.maxPixels, photo.maxPixels);
        sum += photoSum;
        count += corners.size();
    }
    // The overall RMS weights every corner equally across all fitted photos, rather than averaging
    // each photo's RMS.
    result.rmsPixels = std::sqrt(sum / count);
    result.cameraState = module.cameraState();
}

// Boards all nearly parallel to the film leave the zoom to trade against the distance.
void warnOfUndeterminedZoom(const LensFit& fit, std::ostream& err) {
    constexpr double kMostRelativeDeviation = 0.01;
    const double zoom = fit.lens[kZoomFactor];
    // Warns when the zoom's deviation exceeds 1% of the zoom, which is 0.03 for a zoom of 3; the
    // negated test also warns when the deviation is NaN.
    if (!fit.deviation || !((*fit.deviation)[kZoomFactor] <= kMostRelativeDeviation * zoom)) {
        err << "vantorel-match: warning: the photos leave the zoom factor undetermined "
            << "(standard deviation "
            << (fit.deviation ? std::to_string((*fit.deviation)[kZoomFactor]) : "unbounded")
            << "); tilt the board against the film in some photos\n";
    }
}

} // namespace

MatchResult matchLens(const MatchOptions& options, std::ostream& err) {
    checkFiles(options);
    MatchResult result;
    const PhotoSet photos = findBoards(
        options.photos, options.board, progressAfterASecond(options, options.photos.size(), err),
        [&](int columns, int rows) { result.film = filmOf(options, columns, rows); });
    requireTwoBoards(options, photos, err);
    for (const BoardPhoto& photo : photos.photos) {
        // Every photo gets an entry, in input order, so the indices in fittedPhotos address
        // result.photos directly.
        result.photos.push_back({photo, {}, 0.0, 0.0});
    }
    const FitSettings settings{options.squareSize, options.fixShift, options.fixedDistortion};
    result.fit = fitLens(photos, options.board, result.film, settings);
    warnOfUndeterminedZoom(result.fit, err);
    // The corners are built again with the same board and square size that fitLens used, which
    // keeps them paired with the found corners.
    measureThroughModule(options, boardCorners(options.board, options.squareSize), result);
    return result;
}

void runMatch(const MatchOptions& options, std::ostream& out, std::ostream& err) {
    const MatchResult result = matchLens(options, err);
    const std::string summary = summaryText(result);
    const std::string json = jsonText(result);
    // The ST-map is written by the stmap tool's own run with the matched lens; it runs quietly and
    // its output is discarded.
    if (options.stmap) {
        stmap::StmapOptions maps;
        maps.output = options.stmap;
        maps.modulePath = options.modulePath;
        maps.filmWidth = result.film.width;
        maps.filmHeight = result.film.height;
        maps.width = result.film.columns;
        maps.height = result.film.rows;
        maps.zoomFactor = result.fit.lens[kZoomFactor];
        maps.distortion = result.fit.lens[kDistortion];
        maps.horizontalShift = result.fit.lens[kHorizontalShift];
        maps.verticalShift = result.fit.lens[kVerticalShift];
        maps.quiet = true;
        std::ostringstream ignored;
        stmap::runStmap(maps, ignored);
    }
    if (options.report) {
        writeReport(result, *options.report);
    }
    if (options.saveCamera) {
        // The camera state comes from the module, after its channels have rounded the fit's
        // values.
        tools::writeWholeFile(*options.saveCamera, result.cameraState);
    }
    if (options.json) {
        tools::writeWholeFile(*options.json, json);
    }
    // Standard output carries the JSON when it was asked for there.
    if (!options.quiet && options.json != tools::kStandardOutput) {
        out << summary;
    }
}

} // namespace vantorel::match
