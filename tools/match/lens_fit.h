// The joint fit of the lens and one pose of the board per photo to the corners found.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tools/match/board_photos.h"
#include "tools/match/lens_model.h"

namespace vantorel::match {

using LensParameters = std::array<double, kLensParameters>;

struct FitSettings {
    double squareSize = 0.025; // metres
    bool fixShift = false;
    std::optional<double> fixedDistortion;
};

// Where the board stands in the camera's frame (x right, y down, z forward): a rotation as an
// axis times its angle in radians, then a translation in metres.
struct BoardPose {
    std::array<double, 3> rotation{};
    std::array<double, 3> translation{};
};

struct LensFit {
    LensParameters lens{};
    // Standard deviations from the fit's covariance, scaled by its residuals; 0 for what was
    // held; none when the photos leave the lens undetermined.
    std::optional<LensParameters> deviation;
    std::vector<BoardPose> poses;     // one per photo of fittedPhotos
    std::vector<size_t> fittedPhotos; // indices into the photo set, of the photos with a board
};

class FitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The board's corners on its plane, row by row as OpenCV finds them, in metres.
std::vector<std::array<double, 3>> boardCorners(BoardSize board, double squareSize);

// Fits the photos that show the board; throws FitError when fewer than two do, or the fit fails.
LensFit fitLens(const PhotoSet& photos, BoardSize board, const Film& film,
                const FitSettings& settings);

// The board corner in the camera's frame.
std::array<double, 3> cameraPoint(const BoardPose& pose, const std::array<double, 3>& corner);

} // namespace vantorel::match
