/*
 * Reads each photo as an 8-bit grey image and looks for a chessboard with the given count of inner
 * corners, refining any corners found to sub-pixel accuracy. findBoards keeps photos in input
 * order. The first photo's size becomes the set's size and is handed once to checkSize, and a
 * later photo of another size throws PhotoError. A photo with no board found is kept, with an
 * empty optional, and progress hears of each photo as it is added.
 */
#include "tools/match/board_photos.h"

#include <system_error>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vantorel::match {

namespace {

// OpenCV reads a missing, unreadable or corrupt file as an empty image; the reason is told
// apart here so that the message can name it.
cv::Mat readGrey(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overloads keep the filesystem checks from throwing, so a failed check falls
    // through to the message.
    if (!std::filesystem::is_regular_file(file, error)) {
        throw PhotoError(
            file.string() + ": " +
            (std::filesystem::exists(file, error) ? "not a regular file" : "no such file"));
    }
    cv::Mat photo = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    if (photo.empty()) {
        throw PhotoError(file.string() + ": not a photo OpenCV can read (unreadable, corrupt or "
                                         "of an unknown format)");
    }
    if (photo.depth() != CV_8U) {
        // Photos of more than eight bits (16-bit PNG or TIFF, OpenEXR) are scaled to their range.
        double low = 0.0;
        double high = 0.0;
        cv::minMaxLoc(photo, &low, &high);
        // A 12-bit range of 0 to 4095 gives a scale of 255/4095, so 4095 maps to 255. A flat image
        // gets scale 1 and offset -low, so every pixel becomes 0.
        const double scale = high > low ? 255.0 / (high - low) : 1.0;
        photo.convertTo(photo, CV_8U, scale, -low * scale);
    }
    return photo;
}

std::optional<std::vector<PixelPoint>> findCorners(const cv::Mat& grey, BoardSize board) {
    std::vector<cv::Point2f> corners;
    const int flags =
        cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FAST_CHECK;
    if (!cv::findChessboardCorners(grey, {board.columns, board.rows}, corners, flags)) {
        return std::nullopt;
    }
    // The half-size of 11 gives a 23 by 23 search window. Refining stops after 30 iterations or
    // once a corner moves less than 0.01 pixel.
    cv::cornerSubPix(grey, corners, {11, 11}, {-1, -1},
                     {cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01});
    std::vector<PixelPoint> found;
    found.reserve(corners.size());
    for (const cv::Point2f& corner : corners) {
        found.push_back({corner.x, corner.y});
    }
    return found;
}

} // namespace

PhotoSet findBoards(const std::vector<std::filesystem::path>& files, BoardSize board,
                    const PhotoProgress& progress, const SizeCheck& checkSize) {
    PhotoSet set;
    for (const std::filesystem::path& file : files) {
        const cv::Mat grey = readGrey(file);
        if (set.photos.empty()) {
            set.columns = grey.cols;
            set.rows = grey.rows;
            if (checkSize) {
                checkSize(set.columns, set.rows);
            }
        } else if (grey.cols != set.columns || grey.rows != set.rows) {
            throw PhotoError(file.string() + ": " + std::to_string(grey.cols) + " x " +
                             std::to_string(grey.rows) + " pixels, where " +
                             set.photos.front().file.string() + " has " +
                             std::to_string(set.columns) + " x " + std::to_string(set.rows));
        }
        set.photos.push_back({file, findCorners(grey, board)});
        if (progress) {
            // The index is zero-based, since the photo was just appended.
            progress(set.photos.size() - 1, set.photos.back());
        }
    }
    return set;
}

} // namespace vantorel::match
