// The camera's lens as a projection from a point in front of the camera to a pixel of the photo,
// written once for plain numbers and for the derivatives of the fit. The camera sends film point
// p along the pinhole ray of the point F(p) * p, measured from the optical axis; the projection
// inverts that: from the pinhole image back to the film point whose ray it is.
#pragma once

#include <cmath>

namespace vantorel::match {

// The photos' film and pixels: the film covers the whole photo, pixels are square.
struct Film {
    double width = 0.036;
    double height = 0.024;
    int columns = 0;
    int rows = 0;
};

// The lens parameters the fit solves for, in the order of its parameter block.
enum LensIndex { kZoomFactor, kDistortion, kHorizontalShift, kVerticalShift, kLensParameters };

namespace detail {

using std::atan;
using std::sqrt;

// atan(q) / q, which tends to 1 at the axis.
template <typename T> T atanRatio(const T& q) {
    if (q < T(1e-4) && q > T(-1e-4)) {
        return T(1.0) - q * q / T(3.0);
    }
    return atan(q) / q;
}

// A film point's distance from the optical axis in focal lengths, q, and its pinhole image's, t,
// are related by t = q / (distortion * norm * atan(q) / q + 1 - distortion); misfit is how far q
// is from solving that for t.
template <typename T> T misfit(const T& q, const T& t, const T& distortion, const T& norm) {
    return q - t * (distortion * norm * atanRatio(q) + T(1.0) - distortion);
}

// The derivative of misfit by q.
inline double misfitSlope(double q, double t, double distortion, double norm) {
    const double ratioSlope = q > 1e-4 ? (1.0 / (1.0 + q * q) - atan(q) / q) / q : -2.0 * q / 3.0;
    return 1.0 - t * distortion * norm * ratioSlope;
}

// Newton's steps on misfit in plain numbers; false where they find no solution (the lens folds
// there, or the distortion is beyond any lens).
inline bool solveFilmRadius(double t, double distortion, double norm, double& q) {
    q = t;
    for (int step = 0; step < 60; ++step) {
        const double slope = misfitSlope(q, t, distortion, norm);
        if (!(slope > 0.0)) {
            return false;
        }
        const double change = misfit(q, t, distortion, norm) / slope;
        q -= change;
        if (std::abs(change) <= 1e-15 * (1.0 + q)) {
            return q >= 0.0;
        }
    }
    return false;
}

inline double value(double x) {
    return x;
}
template <typename T> double value(const T& jet) {
    return jet.a;
}

} // namespace detail

// The pixel (x right from the left column's centre, y down from the top row's centre) that shows
// a point given in the camera's frame (x right, y down, z forward), for lens parameters in the
// order of LensIndex. False behind the camera or where the lens has no film point for it.
template <typename T>
bool projectToPixel(const T* lens, const T* point, const Film& film, T* pixel) {
    using detail::atan;
    using detail::sqrt;
    if (!(point[2] > T(0.0))) {
        return false;
    }
    const T& zoom = lens[kZoomFactor];
    const T& distortion = lens[kDistortion];
    const T focalLength = T(0.5 * film.height) * zoom;
    const T norm = T(1.0) / (zoom * atan(T(1.0) / zoom));
    // The pinhole image in focal lengths from the axis, film y up.
    const T tx = point[0] / point[2];
    const T ty = -point[1] / point[2];
    const T t2 = tx * tx + ty * ty;
    T scale = T(1.0) / (distortion * norm + T(1.0) - distortion);
    if (t2 > T(0.0)) {
        const T t = sqrt(t2);
        double q = 0.0;
        if (!detail::solveFilmRadius(detail::value(t), detail::value(distortion),
                                     detail::value(norm), q)) {
            return false;
        }
        // One more Newton step in T carries the derivatives of the solution (by the implicit
        // function theorem), its value being the converged one.
        const double slope = detail::misfitSlope(q, detail::value(t), detail::value(distortion),
                                                 detail::value(norm));
        const T solved = T(q) - detail::misfit(T(q), t, distortion, norm) / T(slope);
        scale = solved / t;
    }
    const T filmX = focalLength * scale * tx - lens[kHorizontalShift] * T(film.width);
    const T filmY = focalLength * scale * ty - lens[kVerticalShift] * T(film.height);
    pixel[0] = (filmX / T(film.width) + T(0.5)) * T(film.columns) - T(0.5);
    pixel[1] = (T(0.5) - filmY / T(film.height)) * T(film.rows) - T(0.5);
    return true;
}

} // namespace vantorel::match
