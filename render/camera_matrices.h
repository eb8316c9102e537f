// The camera of a frame as the two matrices compositing applications read from a render's
// header, both applied to a world point as the row vector [x y z 1] on the left, translation in
// the last row.
#pragma once

#include "render/camera_connection.h"
#include "render/pinhole_film.h"

namespace vantorel::render {

struct CameraMatrices {
    // To the camera item's own space at the frame's time: origin at its position, x right, y up,
    // z forward, unit scale.
    RowMatrix worldToCamera{};
    // To homogeneous coordinates of the picture, the pinhole of the lens without distortion at
    // the frame's zoom and film shift: after dividing by w, x runs 0..1 from the left edge to
    // the right one and y 0..1 from the top edge to the bottom one; w is the depth along the
    // optical axis and z / w its reciprocal.
    RowMatrix worldToNdc{};
};

// The matrices at the time the camera's rays of the frame start from (the shutter's opening,
// where a frame without motion samples the scene). Leaves the instance holding the frame. Throws
// as CameraConnection::undistortedFilm does.
CameraMatrices cameraMatrices(CameraConnection& camera, int frame);

} // namespace vantorel::render
