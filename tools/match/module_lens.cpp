#include "tools/match/module_lens.h"

namespace vantorel::match {

namespace {

stmap::StmapOptions stagedLens(const std::filesystem::path& module, const LensParameters& lens,
                               const Film& film) {
    stmap::StmapOptions options;
    options.modulePath = module;
    options.filmWidth = film.width;
    options.filmHeight = film.height;
    options.width = film.columns;
    options.height = film.rows;
    options.zoomFactor = lens[kZoomFactor];
    options.distortion = lens[kDistortion];
    options.horizontalShift = lens[kHorizontalShift];
    options.verticalShift = lens[kVerticalShift];
    return options;
}

// Inversions end this close to their target, in film heights: far below a millionth of a pixel.
constexpr double kInversionTolerance = 1e-10;

} // namespace

// The scene's camera stands unturned, so its right, up and forward axes are the world's x, y
// and z: a point of the camera's frame, whose y points down, is (x, -y, z) there.
ModuleLens::ModuleLens(const std::filesystem::path& module, const LensParameters& lens,
                       const Film& film)
    : film_(film), mapped_(stagedLens(module, lens, film)),
      mapping_(stmap::withReach(mapped_.mapping(), mapped_.layout())) {}

LensParameters ModuleLens::lens() const {
    const stmap::LensValues& held = mapped_.values();
    LensParameters lens{};
    lens[kZoomFactor] = held.zoomFactor;
    lens[kDistortion] = held.distortion;
    lens[kHorizontalShift] = held.horizontalShift;
    lens[kVerticalShift] = held.verticalShift;
    return lens;
}

bool ModuleLens::pixelOf(const std::array<double, 3>& point, PixelPoint& pixel) const {
    const double direction[3] = {point[0], -point[1], point[2]};
    stmap::FilmPoint target;
    if (!mapping_.undistorted->pointOf(direction, target)) {
        return false;
    }
    stmap::InversionStart start;
    stmap::FilmPoint film;
    if (!stmap::distortedPointOf(mapping_, target, kInversionTolerance * film_.height, start,
                                 film)) {
        return false;
    }
    pixel = {(film.x / film_.width + 0.5) * film_.columns - 0.5,
             (0.5 - film.y / film_.height) * film_.rows - 0.5};
    return true;
}

bool ModuleLens::directionOf(PixelPoint pixel, std::array<double, 3>& direction) const {
    const stmap::FilmPoint film{((pixel.x + 0.5) / film_.columns - 0.5) * film_.width,
                                (0.5 - (pixel.y + 0.5) / film_.rows) * film_.height};
    CameraRay ray;
    if (!stmap::centralRay(mapping_.distorted, film, ray)) {
        return false;
    }
    direction = {ray.direction[0], -ray.direction[1], ray.direction[2]};
    return true;
}

} // namespace vantorel::match
