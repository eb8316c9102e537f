// The camera's film seen through its own rays: the central ray of a film point, and the exact
// pinhole that four rays of the camera without distortion fix.
#pragma once

#include <array>

#include "host/host_interface.h"
#include "render/frame_renderer.h"

namespace vantorel::render {

struct Direction {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The camera's ray from the lens centre through a film point, at the frame's first time sample;
// false when the camera writes no ray or no finite direction.
bool centralRay(const RayCamera& camera, FilmPoint point, CameraRay& ray);

// A 4 x 4 matrix applied to a row vector [x y z 1] on its left; index = 4 x row + column.
using RowMatrix = std::array<double, 16>;

// The film of the camera without distortion, found from four of its rays. A pinhole sends film
// point (x, y) along centre + x * acrossX + y * acrossY for some three vectors (not necessarily
// orthogonal: a camera between two orientation keys has interpolated axes); four rays fix them
// up to one common scale, which does not matter.
class UndistortedFilm {
public:
    // Throws std::runtime_error when the camera writes no usable ray.
    UndistortedFilm(const RayCamera& undistorted, double filmWidth, double filmHeight);

    // The film point whose undistorted ray has this direction; false for directions that do not
    // meet the film in front of the lens.
    bool pointOf(const double direction[3], FilmPoint& point) const;

    // Distance of the pinhole from its film, in metres: the focal length the rays show.
    double focalLength() const { return focalLength_; }

    // The projection of world points seen from eye onto the film as homogeneous normalised
    // coordinates: after dividing by w, x runs 0..1 from the film's left edge to its right and
    // y 0..1 from its top edge to its bottom; w is the point's depth along the optical axis in
    // front of the eye, and z is 1, so z / w is the reciprocal depth.
    RowMatrix worldToNormalised(const double eye[3]) const;

private:
    Direction centre_;
    Direction normal_;         // acrossX x acrossY
    Direction dualX_;          // picks x out of a point of the film plane
    Direction dualY_;          // and y
    double centreDepth_ = 0.0; // centre . normal
    double focalLength_ = 0.0;
    double filmWidth_ = 0.0;
    double filmHeight_ = 0.0;
};

} // namespace vantorel::render
