#include "render/pinhole_film.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vantorel::render {

namespace {

double dot(const Direction& a, const Direction& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Direction operator-(const Direction& a, const Direction& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Direction operator+(const Direction& a, const Direction& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Direction cross(const Direction& a, const Direction& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Direction scaled(const Direction& a, double factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}

Direction requiredDirection(const RayCamera& camera, FilmPoint point, CameraRay& ray) {
    if (!centralRay(camera, point, ray)) {
        throw std::runtime_error("the camera without distortion wrote no ray for the film point (" +
                                 std::to_string(point.x) + ", " + std::to_string(point.y) + ")");
    }
    return {ray.direction[0], ray.direction[1], ray.direction[2]};
}

} // namespace

bool centralRay(const RayCamera& camera, FilmPoint point, CameraRay& ray) {
    if (!camera.evaluate(camera.instance, point.x, point.y, 0.0, 0.0, 0.0, &ray)) {
        return false;
    }
    // Infinity minus itself and NaN are both NaN: one test for the three components.
    const double sum = ray.direction[0] + ray.direction[1] + ray.direction[2];
    return sum - sum == 0.0;
}

UndistortedFilm::UndistortedFilm(const RayCamera& undistorted, double filmWidth, double filmHeight)
    : filmWidth_(filmWidth), filmHeight_(filmHeight) {
    const double stepX = 0.5 * filmWidth;
    const double stepY = 0.5 * filmHeight;
    CameraRay ray{};
    const Direction d00 = requiredDirection(undistorted, {0.0, 0.0}, ray);
    const Direction d10 = requiredDirection(undistorted, {stepX, 0.0}, ray);
    const Direction d01 = requiredDirection(undistorted, {0.0, stepY}, ray);
    const Direction d11 = requiredDirection(undistorted, {stepX, stepY}, ray);
    // With centre = d00, the other three rays are multiples of centre + stepX * acrossX,
    // centre + stepY * acrossY and their sum less centre: l * d11 = b * d10 + c * d01 - d00.
    const Direction a2 = scaled(d10, -1.0);
    const Direction a3 = scaled(d01, -1.0);
    const Direction rhs = scaled(d00, -1.0);
    const double determinant = dot(d11, cross(a2, a3));
    if (!(std::abs(determinant) > 0.0)) {
        throw std::runtime_error("the camera without distortion is not a pinhole");
    }
    const double b = dot(d11, cross(rhs, a3)) / determinant;
    const double c = dot(d11, cross(a2, rhs)) / determinant;
    centre_ = d00;
    const Direction acrossX = scaled(scaled(d10, b) - d00, 1.0 / stepX);
    const Direction acrossY = scaled(scaled(d01, c) - d00, 1.0 / stepY);
    normal_ = cross(acrossX, acrossY);
    centreDepth_ = dot(centre_, normal_);
    const Direction inPlaneX = cross(acrossY, normal_);
    const Direction inPlaneY = cross(normal_, acrossX);
    dualX_ = scaled(inPlaneX, 1.0 / dot(acrossX, inPlaneX));
    dualY_ = scaled(inPlaneY, 1.0 / dot(acrossY, inPlaneY));
    const double normalLength = std::sqrt(dot(normal_, normal_));
    focalLength_ = std::abs(centreDepth_) / normalLength / std::sqrt(dot(acrossX, acrossX));
    if (!std::isfinite(focalLength_) || !(focalLength_ > 0.0)) {
        throw std::runtime_error("the camera without distortion maps its film onto a line");
    }
}

bool UndistortedFilm::pointOf(const double direction[3], FilmPoint& point) const {
    const Direction d{direction[0], direction[1], direction[2]};
    const double depth = dot(d, normal_);
    // In front of the lens: on the same side of it as the film centre.
    if (!(depth * centreDepth_ > 0.0)) {
        return false;
    }
    const Direction onFilm = scaled(d, centreDepth_ / depth) - centre_;
    point = {dot(onFilm, dualX_), dot(onFilm, dualY_)};
    return true;
}

RowMatrix UndistortedFilm::worldToNormalised(const double eye[3]) const {
    // Scaled so that w is the depth along the optical axis, positive in front of the lens.
    const double toDepth =
        1.0 / (std::sqrt(dot(normal_, normal_)) * (centreDepth_ > 0.0 ? 1.0 : -1.0));
    const Direction depth = scaled(normal_, toDepth);
    // x * w and y * w in metres of film, the direction's film point times its depth.
    const Direction filmX =
        scaled(scaled(dualX_, centreDepth_) - scaled(normal_, dot(centre_, dualX_)), toDepth);
    const Direction filmY =
        scaled(scaled(dualY_, centreDepth_) - scaled(normal_, dot(centre_, dualY_)), toDepth);
    const Direction columnX = scaled(filmX, 1.0 / filmWidth_) + scaled(depth, 0.5);
    const Direction columnY = scaled(filmY, -1.0 / filmHeight_) + scaled(depth, 0.5);
    const Direction from{eye[0], eye[1], eye[2]};
    return {columnX.x,           columnY.x,           0.0, depth.x,
            columnX.y,           columnY.y,           0.0, depth.y,
            columnX.z,           columnY.z,           0.0, depth.z,
            -dot(from, columnX), -dot(from, columnY), 1.0, -dot(from, depth)};
}

} // namespace vantorel::render
