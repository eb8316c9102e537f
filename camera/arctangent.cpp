#include "camera/arctangent.h"

#include <cmath>

#include "camera/floating_point.h"

namespace vantorel {

// The quotient is folded onto [0, 1] with atan(t) = pi/2 - atan(1/t), one division either way,
// and arctangentSeries covers what is left. pi/2 is a double and the double nearest the rest, the
// small part subtracted first so that the sum loses nothing of it.
double arctangentOfRatio(double rise, double run) noexcept {
    constexpr double kHalfPiHigh = 1.5707963267948966;
    constexpr double kHalfPiLow = 6.123233995736766e-17;
    const double runSize = std::fabs(run);
    const bool steep = rise > runSize;
    const double x = steep ? runSize / rise : rise / runSize;
    const double z = x * x;
    const double tail = x * (z * arctangentSeries(z));
    const double angle = steep ? kHalfPiHigh + ((kHalfPiLow - tail) - x) : x + tail;
    return std::copysign(angle, run);
}

} // namespace vantorel
