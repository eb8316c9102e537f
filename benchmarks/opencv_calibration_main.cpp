// The yardstick for vantorel-match's speed: OpenCV's own board detection, refinement and
// calibration of a model of as many numbers (one focal length, the centre, one radial
// coefficient), on the same photos, as one command.
// Usage: vantorel_opencv_calibration COLSxROWS PHOTO...
#include <cstdio>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main(int argc, char** argv) {
    int columns = 0;
    int rows = 0;
    if (argc < 4 || std::sscanf(argv[1], "%dx%d", &columns, &rows) != 2) {
        std::fprintf(stderr, "usage: %s COLSxROWS PHOTO...\n", argv[0]);
        return 2;
    }
    std::vector<cv::Point3f> board;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            board.emplace_back(0.025f * column, 0.025f * row, 0.0f);
        }
    }
    std::vector<std::vector<cv::Point3f>> boards;
    std::vector<std::vector<cv::Point2f>> found;
    cv::Size size;
    for (int k = 2; k < argc; ++k) {
        const cv::Mat grey = cv::imread(argv[k], cv::IMREAD_GRAYSCALE);
        size = grey.size();
        std::vector<cv::Point2f> corners;
        if (cv::findChessboardCorners(grey, {columns, rows}, corners,
                                      cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE |
                                          cv::CALIB_CB_FAST_CHECK)) {
            cv::cornerSubPix(grey, corners, {11, 11}, {-1, -1},
                             {cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01});
            boards.push_back(board);
            found.push_back(corners);
        }
    }
    cv::Mat camera = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat distortion;
    std::vector<cv::Mat> rotations, translations;
    const double rms =
        cv::calibrateCamera(boards, found, size, camera, distortion, rotations, translations,
                            cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST |
                                cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3);
    std::printf("%zu photos with a board, %.3f px RMS\n", found.size(), rms);
    return 0;
}
