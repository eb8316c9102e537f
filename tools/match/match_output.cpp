/*
 * Turns a finished MatchResult into what the tool hands out: a fixed-width text summary, an
 * indented JSON document, and a report folder of PNG pictures. Both texts read the fitted lens
 * values, their optional deviations and the per-photo errors, and list the photos in the order of
 * result.photos. The report reads each photo that had a board again from disk and draws its
 * residuals on it, then adds one plot of every residual against its distance from the optical
 * axis. A picture that cannot be read or encoded raises MatchError, and files already written stay
 * in place.
 */
#include "tools/match/match_output.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/common/output_file.h"

namespace vantorel::match {

namespace {

// Prints the lens value at index with the given decimals. The stream keeps that precision for the
// deviation too, so both read alike, as in 1.23456 +- 0.00012. A fit without deviations prints
// "(undetermined)" instead.
std::string withDeviation(const MatchResult& result, int index, int precision) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(precision) << result.fit.lens[index];
    if (result.fit.deviation) {
        text << " +- " << (*result.fit.deviation)[index];
    } else {
        text << " (undetermined)";
    }
    return text.str();
}

// The zoom factor is relative to half the film height in metres, so the focal length is zoom times
// half the height, in millimetres: a 0.024 m film at zoom 2.0 gives 1000 * 0.5 * 0.024 * 2.0 = 24
// mm.
double focalLengthMm(const MatchResult& result) {
    return 1000.0 * 0.5 * result.film.height * result.fit.lens[kZoomFactor];
}

// The optical axis crosses the film at minus the shift; in pixels of the photo.
cv::Point2d axisPixel(const MatchResult& result) {
    // Pixel centres sit at whole numbers, so the film's middle is half the size minus half a
    // pixel: with no shift on 1920 columns, x is 0.5 * 1920 - 0.5 = 959.5. The vertical shift is
    // added because rows count downward.
    return {(0.5 - result.fit.lens[kHorizontalShift]) * result.film.columns - 0.5,
            (0.5 + result.fit.lens[kVerticalShift]) * result.film.rows - 0.5};
}

} // namespace

std::string summaryText(const MatchResult& result) {
    std::ostringstream text;
    text << std::fixed;
    // The focal length's deviation scales the zoom's deviation by the same film factor, and 0.0 is
    // printed when the fit has none. The precision of 3 set here also holds for the per-photo
    // lines below.
    text << "zoom factor        " << withDeviation(result, kZoomFactor, 5) << '\n'
         << "focal length       " << std::setprecision(3) << focalLengthMm(result) << " mm +- "
         << (result.fit.deviation
                 ? 1000.0 * 0.5 * result.film.height * (*result.fit.deviation)[kZoomFactor]
                 : 0.0)
         << " on a film of " << 1000.0 * result.film.width << " x " << 1000.0 * result.film.height
         << " mm (a scene must use this film size)\n"
         << "distortion         " << withDeviation(result, kDistortion, 5) << '\n'
         << "horizontal shift   " << withDeviation(result, kHorizontalShift, 5) << '\n'
         << "vertical shift     " << withDeviation(result, kVerticalShift, 5) << '\n'
         << std::setprecision(3) << "error              " << result.rmsPixels << " px RMS, "
         << result.maxPixels << " px at most, through the module's rays\n";
    // A photo without corners was left out of the fit, so it has no errors to show.
    for (const PhotoMatch& photo : result.photos) {
        text << "  " << photo.photo.file.string() << ": ";
        if (photo.photo.corners) {
            text << photo.rmsPixels << " px RMS, " << photo.maxPixels << " px at most\n";
        } else {
            text << "no board found, skipped\n";
        }
    }
    return text.str();
}

std::string jsonText(const MatchResult& result) {
    nlohmann::ordered_json json;
    // ordered_json keeps keys in insertion order: lens first, then deviations (only when the fit
    // has them), film, image size, overall errors and photos.
    json["zoomFactor"] = result.fit.lens[kZoomFactor];
    json["distortion"] = result.fit.lens[kDistortion];
    json["horizontalShift"] = result.fit.lens[kHorizontalShift];
    json["verticalShift"] = result.fit.lens[kVerticalShift];
    if (result.fit.deviation) {
        const LensParameters& deviation = *result.fit.deviation;
        json["deviations"] = {{"zoomFactor", deviation[kZoomFactor]},
                              {"distortion", deviation[kDistortion]},
                              {"horizontalShift", deviation[kHorizontalShift]},
                              {"verticalShift", deviation[kVerticalShift]}};
    }
    json["focalLengthMm"] = focalLengthMm(result);
    json["filmWidth"] = result.film.width;
    json["filmHeight"] = result.film.height;
    json["imageWidth"] = result.film.columns;
    json["imageHeight"] = result.film.rows;
    json["rmsPixels"] = result.rmsPixels;
    json["maxPixels"] = result.maxPixels;
    // Built as an explicit array so that "photos" is [] rather than null when the list is empty.
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    for (const PhotoMatch& photo : result.photos) {
        nlohmann::ordered_json entry;
        entry["file"] = photo.photo.file.string();
        if (photo.photo.corners) {
            entry["corners"] = photo.photo.corners->size();
            entry["rmsPixels"] = photo.rmsPixels;
            entry["maxPixels"] = photo.maxPixels;
        } else {
            // A photo without a board gets "error" in place of its corner count and errors, so a
            // reader must check which keys are present.
            entry["error"] = "no board found";
        }
        photos.push_back(entry);
    }
    json["photos"] = photos;
    // dump(2) indents by two spaces, and the newline ends the file the way the summary text does.
    return json.dump(2) + "\n";
}

namespace {

// Residuals are often a fraction of a pixel, so each one is drawn 20 times longer to make it
// visible.
constexpr double kResidualScale = 20.0;

// An encoder that fails leaves no bytes: an empty file must not pass for a picture.
std::string encodedPng(const cv::Mat& picture, const std::filesystem::path& path) {
    std::vector<unsigned char> bytes;
    if (!cv::imencode(".png", picture, bytes) || bytes.empty()) {
        throw MatchError(path.string() + ": the report's picture could not be encoded as PNG");
    }
    return {bytes.begin(), bytes.end()};
}

cv::Mat photoWithResiduals(const PhotoMatch& photo) {
    // The photo is read from its file again, so the file must still be there and readable when the
    // report is written.
    cv::Mat picture = cv::imread(photo.photo.file.string(), cv::IMREAD_COLOR);
    if (picture.empty()) {
        throw MatchError(photo.photo.file.string() +
                         ": the photo could not be read again for the report");
    }
    const std::vector<PixelPoint>& found = *photo.photo.corners;
    // Only photos with corners come here, and the projected point at each index belongs to the
    // found corner at the same index.
    for (size_t c = 0; c < found.size(); ++c) {
        const cv::Point2d at(found[c].x, found[c].y);
        const cv::Point2d shown(photo.projected[c].x, photo.projected[c].y);
        // Colours are BGR: a yellow residual line, a green circle on the found corner and a red
        // cross on the projected one.
        cv::line(picture, at, at + kResidualScale * (shown - at), {0, 220, 255}, 1, cv::LINE_AA);
        cv::circle(picture, at, 3, {0, 200, 0}, 1, cv::LINE_AA);
        cv::drawMarker(picture, shown, {0, 0, 255}, cv::MARKER_CROSS, 6, 1, cv::LINE_AA);
    }
    return picture;
}

// Residual length against distance from the axis, both axes from 0 to the largest value.
cv::Mat residualPlot(const MatchResult& result) {
    constexpr int kSize = 480;
    constexpr int kMargin = 40;
    // The plot is 480 by 640 pixels. With the 40-pixel margins, the area inside the frame is 560
    // by 400.
    cv::Mat plot(kSize, kSize + 160, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Point2d axis = axisPixel(result);
    // Starting the distance at 1 pixel and the residual at 1e-9 keeps both divisions finite when
    // every point sits on the axis or every residual is zero.
    double farthest = 1.0;
    for (const PhotoMatch& photo : result.photos) {
        for (const PixelPoint& p : photo.projected) {
            farthest = std::max(farthest, std::hypot(p.x - axis.x, p.y - axis.y));
        }
    }
    const double largest = std::max(result.maxPixels, 1e-9);
    const int width = plot.cols - 2 * kMargin;
    const int height = kSize - 2 * kMargin;
    cv::rectangle(plot, {kMargin, kMargin}, {kMargin + width, kMargin + height}, {0, 0, 0});
    for (const PhotoMatch& photo : result.photos) {
        for (size_t c = 0; c < photo.projected.size(); ++c) {
            const PixelPoint p = photo.projected[c];
            const PixelPoint f = (*photo.photo.corners)[c];
            // r and e are fractions of the farthest distance and of the overall maxPixels, so the
            // farthest point reaches the right edge and the worst residual the top. e is
            // subtracted from the bottom edge because it grows upward.
            const double r = std::hypot(p.x - axis.x, p.y - axis.y) / farthest;
            const double e = std::hypot(p.x - f.x, p.y - f.y) / largest;
            cv::circle(plot,
                       {kMargin + static_cast<int>(r * width),
                        kMargin + height - static_cast<int>(e * height)},
                       2, {200, 80, 0}, cv::FILLED, cv::LINE_AA);
        }
    }
    std::ostringstream top;
    // The plot has no ticks, so each axis's range is written out as text.
    top << std::fixed << std::setprecision(3) << "residual, 0 to " << largest << " px";
    cv::putText(plot, top.str(), {kMargin, kMargin - 12}, cv::FONT_HERSHEY_SIMPLEX, 0.5, {0, 0, 0});
    std::ostringstream bottom;
    bottom << std::fixed << std::setprecision(0) << "distance from the optical axis, 0 to "
           << farthest << " px";
    cv::putText(plot, bottom.str(), {kMargin, kSize - 12}, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                {0, 0, 0});
    return plot;
}

} // namespace

std::filesystem::path reportPictureName(size_t index, size_t count,
                                        const std::filesystem::path& photo) {
    // The number has at least two digits and grows with the count, so names sort in command-line
    // order: index 0 of 5 gives 01-NAME.png, and index 6 of 120 gives 007-NAME.png.
    const size_t digits = std::max<size_t>(2, std::to_string(count).size());
    std::ostringstream name;
    name << std::setfill('0') << std::setw(static_cast<int>(digits)) << index + 1 << '-'
         << photo.stem().string() << ".png";
    return name.str();
}

void writeReport(const MatchResult& result, const std::filesystem::path& folder) {
    for (size_t index = 0; index < result.photos.size(); ++index) {
        const PhotoMatch& photo = result.photos[index];
        // Photos without a board get no picture, but the numbering still counts them, so every
        // picture keeps its photo's command-line place.
        if (photo.photo.corners) {
            const std::filesystem::path path =
                folder / reportPictureName(index, result.photos.size(), photo.photo.file);
            tools::writeWholeFile(path, encodedPng(photoWithResiduals(photo), path));
        }
    }
    // The plot is written after every photo's picture, so a failure on a photo leaves no plot.
    const std::filesystem::path plot = folder / kResidualPlotName;
    tools::writeWholeFile(plot, encodedPng(residualPlot(result), plot));
}

} // namespace vantorel::match
