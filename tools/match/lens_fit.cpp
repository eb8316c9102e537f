/*
 * Fits a lens and one board pose per photo to the corners found, by least squares in Ceres.
 * fitLens keeps the photos whose board was found, and firstGuess starts from an OpenCV pinhole and
 * solvePnP poses. Each corner then adds a CornerResidual block, which rotates and translates the
 * flat board corner and projects it with projectToPixel. Parameters named by the settings are held
 * through a subset manifold. After solving, deviations turns the lens block's covariance into
 * standard deviations. Pose k in the result belongs to photo fittedPhotos[k], and corner c of a
 * photo is paired with corner c of boardCorners.
 */
#include "tools/match/lens_fit.h"

#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <opencv2/calib3d.hpp>

namespace vantorel::match {

namespace {

// One corner's residual in pixels.
class CornerResidual {
public:
    // The corner, the pixel it was found at and the film are held as members by value, so the
    // residual does not depend on the caller's vectors after AddResidualBlock.
    CornerResidual(const std::array<double, 3>& corner, PixelPoint found, const Film& film)
        : corner_(corner), found_(found), film_(film) {}

    // Templated so AutoDiffCostFunction can call it with Jets; it applies the same transform as
    // cameraPoint, rotation first and then translation. Returning false when the point cannot be
    // projected tells Ceres the step is invalid rather than giving it a residual.
    template <typename T>
    bool operator()(const T* lens, const T* rotation, const T* translation, T* residual) const {
        const T corner[3] = {T(corner_[0]), T(corner_[1]), T(corner_[2])};
        T point[3];
        ceres::AngleAxisRotatePoint(rotation, corner, point);
        for (int k = 0; k < 3; ++k) {
            point[k] += translation[k];
        }
        T pixel[2];
        if (!projectToPixel(lens, point, film_, pixel)) {
            return false;
        }
        residual[0] = pixel[0] - T(found_.x);
        residual[1] = pixel[1] - T(found_.y);
        return true;
    }

private:
    std::array<double, 3> corner_;
    PixelPoint found_;
    Film film_;
};

std::vector<cv::Point3f> boardPoints(const std::vector<std::array<double, 3>>& corners) {
    std::vector<cv::Point3f> points;
    for (const auto& c : corners) {
        points.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]),
                            static_cast<float>(c[2]));
    }
    return points;
}

std::vector<cv::Point2f> photoPoints(const std::vector<PixelPoint>& corners) {
    std::vector<cv::Point2f> points;
    for (const PixelPoint& c : corners) {
        points.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
    }
    return points;
}

// A pinhole centred on the photo from the boards' homographies, and each board's pose for it.
void firstGuess(const PhotoSet& photos, const std::vector<size_t>& fitted,
                const std::vector<std::array<double, 3>>& corners, const Film& film, LensFit& fit) {
    const std::vector<cv::Point3f> board = boardPoints(corners);
    std::vector<std::vector<cv::Point3f>> boards;
    std::vector<std::vector<cv::Point2f>> found;
    for (size_t index : fitted) {
        boards.push_back(board);
        found.push_back(photoPoints(*photos.photos[index].corners));
    }
    // OpenCV's estimate from the boards' homographies, with an aspect ratio of 1 for square
    // pixels; only its focal length is kept.
    cv::Mat camera = cv::initCameraMatrix2D(boards, found, {photos.columns, photos.rows}, 1.0);
    const double focalPixels = camera.at<double>(0, 0);
    // The principal point is set to the photo's centre in the pixel convention where the centre of
    // the first pixel is 0: for 6000 columns, x = 2999.5.
    camera.at<double>(0, 2) = 0.5 * (photos.columns - 1);
    camera.at<double>(1, 2) = 0.5 * (photos.rows - 1);
    // The lens model's focal length is half the film height times the zoom, and focalPixels pixels
    // span focalPixels * height / rows metres, so zoom = 2 * focalPixels / rows: 6000 pixels on
    // 4000 rows gives 3.0.
    fit.lens[kZoomFactor] = 2.0 * focalPixels / film.rows;
    fit.lens[kDistortion] = 0.0;
    for (size_t k = 0; k < fitted.size(); ++k) {
        cv::Vec3d rotation;
        cv::Vec3d translation;
        // Poses are solved with no distortion and a centred principal point, matching the zero
        // distortion and zero shifts of the starting lens; they are pushed in the order of fitted.
        cv::solvePnP(board, found[k], camera, cv::noArray(), rotation, translation);
        fit.poses.push_back({{rotation[0], rotation[1], rotation[2]},
                             {translation[0], translation[1], translation[2]}});
    }
}

// Indices into the lens block that SubsetManifold keeps constant.
std::vector<int> heldParameters(const FitSettings& settings) {
    std::vector<int> held;
    if (settings.fixedDistortion) {
        held.push_back(kDistortion);
    }
    if (settings.fixShift) {
        held.push_back(kHorizontalShift);
        held.push_back(kVerticalShift);
    }
    return held;
}

// The lens's covariance scaled by the residuals' variance; none when it is singular.
std::optional<LensParameters> deviations(ceres::Problem& problem, double* lens, double cost,
                                         int residuals, int parameters) {
    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    // With null_space_rank 0, a lens block that the photos leave undetermined makes Compute fail,
    // so the deviation is none.
    options.null_space_rank = 0;
    ceres::Covariance covariance(options);
    const std::vector<std::pair<const double*, const double*>> blocks = {{lens, lens}};
    if (!covariance.Compute(blocks, &problem)) {
        return std::nullopt;
    }
    double matrix[kLensParameters * kLensParameters];
    covariance.GetCovarianceBlock(lens, lens, matrix);
    // Ceres's cost is half the sum of squared residuals, so 2 * cost / (residuals - parameters) is
    // the variance per degree of freedom: a cost of 27 over 1080 residuals and 64 parameters gives
    // 54 / 1016 ≈ 0.053 square pixels. With no degrees of freedom, the variance and every
    // deviation are 0.
    const double variance = residuals > parameters ? 2.0 * cost / (residuals - parameters) : 0.0;
    LensParameters result{};
    for (int k = 0; k < kLensParameters; ++k) {
        // The diagonal holds each parameter's variance; the max with 0 keeps rounding below zero
        // out of sqrt.
        result[k] = std::sqrt(std::max(0.0, matrix[k * kLensParameters + k] * variance));
    }
    return result;
}

} // namespace

// The corners run row by row, with x along a row and y down the columns, on the plane z = 0: with
// a square of 0.025, index 10 of a 9-column board is row 1, column 1, at (0.025, 0.025, 0).
std::vector<std::array<double, 3>> boardCorners(BoardSize board, double squareSize) {
    std::vector<std::array<double, 3>> corners;
    for (int row = 0; row < board.rows; ++row) {
        for (int column = 0; column < board.columns; ++column) {
            corners.push_back({column * squareSize, row * squareSize, 0.0});
        }
    }
    return corners;
}

std::array<double, 3> cameraPoint(const BoardPose& pose, const std::array<double, 3>& corner) {
    std::array<double, 3> point{};
    ceres::AngleAxisRotatePoint(pose.rotation.data(), corner.data(), point.data());
    for (int k = 0; k < 3; ++k) {
        point[k] += pose.translation[k];
    }
    return point;
}

LensFit fitLens(const PhotoSet& photos, BoardSize board, const Film& film,
                const FitSettings& settings) {
    LensFit fit;
    for (size_t index = 0; index < photos.photos.size(); ++index) {
        if (photos.photos[index].corners) {
            fit.fittedPhotos.push_back(index);
        }
    }
    if (fit.fittedPhotos.size() < 2) {
        throw FitError("the board was found in " + std::to_string(fit.fittedPhotos.size()) +
                       " photos; the fit needs at least two");
    }
    const std::vector<std::array<double, 3>> corners = boardCorners(board, settings.squareSize);
    firstGuess(photos, fit.fittedPhotos, corners, film, fit);
    // This overrides firstGuess's distortion, so a held distortion starts, and stays, at its given
    // value.
    fit.lens[kDistortion] = settings.fixedDistortion.value_or(0.0);

    ceres::Problem problem;
    int residuals = 0;
    for (size_t k = 0; k < fit.fittedPhotos.size(); ++k) {
        const std::vector<PixelPoint>& found = *photos.photos[fit.fittedPhotos[k]].corners;
        // found[c] and corners[c] pair up because both run row by row over the same board size.
        for (size_t c = 0; c < corners.size(); ++c) {
            // The Problem takes ownership of each cost function, and the cost function owns its
            // functor; the template gives 2 residuals, then the block sizes of the lens, rotation
            // and translation.
            auto* cost = new ceres::AutoDiffCostFunction<CornerResidual, 2, kLensParameters, 3, 3>(
                new CornerResidual(corners[c], found[c], film));
            // Every block shares the one lens array and photo k's pose arrays, so the solve
            // updates fit in place; these pointers stay valid only while fit.poses is not resized.
            problem.AddResidualBlock(cost, nullptr, fit.lens.data(), fit.poses[k].rotation.data(),
                                     fit.poses[k].translation.data());
            residuals += 2;
        }
    }
    const std::vector<int> held = heldParameters(settings);
    if (!held.empty()) {
        // Held lens entries keep their starting values: shifts of 0 from firstGuess, and the given
        // distortion.
        problem.SetManifold(fit.lens.data(), new ceres::SubsetManifold(kLensParameters, held));
    }
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_SCHUR;
    options.max_num_iterations = 200;
    options.function_tolerance = 1e-14;
    options.parameter_tolerance = 1e-12;
    options.gradient_tolerance = 1e-14;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    // A run that stops at 200 iterations without converging still counts as usable; only an
    // unusable solve throws.
    if (!summary.IsSolutionUsable()) {
        throw FitError("the fit failed: " + summary.message);
    }
    // The free parameters are the lens less what was held, plus 6 per pose: 10 photos with the
    // shifts fixed give 2 + 60 = 62.
    const int parameters = kLensParameters - static_cast<int>(held.size()) +
                           6 * static_cast<int>(fit.fittedPhotos.size());
    fit.deviation = deviations(problem, fit.lens.data(), summary.final_cost, residuals, parameters);
    return fit;
}

} // namespace vantorel::match
