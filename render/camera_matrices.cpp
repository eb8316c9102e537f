#include "render/camera_matrices.h"

#include <cmath>
#include <stdexcept>

namespace vantorel::render {

namespace {

standin::Vec3 unit(const standin::Vec3& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0) || !std::isfinite(length)) {
        throw std::runtime_error("the camera item has an axis of no usable length");
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The inverse of the camera's placement: a camera point (x, y, z) is at position + x * right +
// y * up + z * forward. The axes are inverted as they are, since between orientation keys they
// need not be orthogonal.
RowMatrix worldToCameraOf(const CameraConnection::Placement& placement) {
    const standin::Vec3 axes[3] = {unit(placement.right), unit(placement.up),
                                   unit(placement.forward)};
    auto a = [&](int row, int column) { return axes[row][column]; };
    const double determinant = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                               a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                               a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    if (!(std::abs(determinant) > 1e-12)) {
        throw std::runtime_error("the camera item's axes lie in one plane");
    }
    RowMatrix m{};
    // Entries of the inverse are cofactors of the transposed positions over the determinant.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            m[4 * row + column] = (a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0)) / determinant;
        }
    }
    for (int column = 0; column < 3; ++column) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            sum += placement.position[k] * m[4 * k + column];
        }
        m[12 + column] = -sum;
    }
    m[15] = 1.0;
    return m;
}

} // namespace

CameraMatrices cameraMatrices(CameraConnection& camera, int frame) {
    const FrameInfo info = camera.beginFrame(frame);
    const CameraConnection::Placement placement = camera.placementAt(info.exposureStart);
    const UndistortedFilm film = camera.undistortedFilm(frame);
    return {worldToCameraOf(placement), film.worldToNormalised(placement.position.data())};
}

} // namespace vantorel::render
