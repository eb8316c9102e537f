#include "camera/ray_evaluation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include "camera/arctangent.h"
#include "camera/floating_point.h"
#include "camera/vec3.h"

namespace vantorel {

uint32_t sampleIndex(double timeFraction, uint32_t n) noexcept {
    const double last = static_cast<double>(n);
    const double position = timeFraction * last;
    if (position > 0.0 && position < last) [[likely]] {
        return static_cast<uint32_t>(position);
    }
    return position >= last ? n : 0; // not a number goes to the first sample
}

namespace {

// The range where the plain forms below are exact: no square of these overflows or underflows.
constexpr double kPlainFocusLengthMin = 1e-150;
constexpr double kPlainFocusLengthMax = 1e150;
constexpr double kPlainRadiusSquaredMax = 1e300;
// The range of axis weights (below) and of the squared length of the aim they give where aiming
// along the scaled direction overflows or underflows nowhere the formulas would not.
constexpr double kPlainAxisWeightMin = 1e-50;
constexpr double kPlainAxisWeightMax = 1e50;
constexpr double kPlainAimMin = 1e-100;
constexpr double kPlainAimMax = 1e100;

// atan(t) / t for z = t^2 in [0, 1].
inline double arctangentRatio(double z) noexcept {
    return 1.0 + z * arctangentSeries(z);
}

// The unnormalised direction towardX * rightAxis + towardY * upAxis + focusAxis - lensOffset,
// summed in the formulas' own order.
struct Aim {
    double x, y, z;
    double lengthSquared;
};

inline Aim aimAt(const TimeSample& e, double towardX, double towardY,
                 const Vec3& lensOffset) noexcept {
    Aim a;
    a.x = towardX * e.rightAxis[0] + towardY * e.upAxis[0] + e.focusAxis[0] - lensOffset.x;
    a.y = towardX * e.rightAxis[1] + towardY * e.upAxis[1] + e.focusAxis[1] - lensOffset.y;
    a.z = towardX * e.rightAxis[2] + towardY * e.upAxis[2] + e.focusAxis[2] - lensOffset.z;
    a.lengthSquared = a.x * a.x + a.y * a.y + a.z * a.z;
    return a;
}

// The unnormalised direction towardX * rightAxis + towardY * upAxis + axisWeight * (focusAxis -
// lensOffset), the weight coming last so that it holds up as little as possible.
inline Aim aimAlong(const TimeSample& e, double towardX, double towardY, double axisWeight,
                    const Vec3& lensOffset) noexcept {
    Aim a;
    a.x = (towardX * e.rightAxis[0] + towardY * e.upAxis[0]) +
          axisWeight * (e.focusAxis[0] - lensOffset.x);
    a.y = (towardX * e.rightAxis[1] + towardY * e.upAxis[1]) +
          axisWeight * (e.focusAxis[1] - lensOffset.y);
    a.z = (towardX * e.rightAxis[2] + towardY * e.upAxis[2]) +
          axisWeight * (e.focusAxis[2] - lensOffset.z);
    a.lengthSquared = a.x * a.x + a.y * a.y + a.z * a.z;
    return a;
}

// Writes origin, direction (the aim times inverseLength) and film normal.
inline void writeRay(const TimeSample& e, const Aim& aim, double inverseLength,
                     const Vec3& lensOffset, CameraRay& ray) noexcept {
    ray.origin[0] = e.position[0] + lensOffset.x;
    ray.origin[1] = e.position[1] + lensOffset.y;
    ray.origin[2] = e.position[2] + lensOffset.z;
    ray.direction[0] = aim.x * inverseLength;
    ray.direction[1] = aim.y * inverseLength;
    ray.direction[2] = aim.z * inverseLength;
    // A copy, which need not pass through floating-point registers
    std::memcpy(ray.filmNormal, e.filmNormal, sizeof ray.filmNormal);
}

// cos^2 of the undistorted angle without trigonometry: cos^2(atan t) = 1 / (1 + t^2), with
// t^2 = radius^2 / focus length / focus length, which overflows or underflows only where t^2
// itself does.
inline double cosineSquared(double radiusSquared, double focusLength) noexcept {
    return 1.0 / (1.0 + radiusSquared / focusLength / focusLength);
}

// The same with one division fewer, cos^2 = D / (D + radius^2 / D), for a focus length and a
// radius that are finite and not zero: within a few units in the last place wherever cos^2 is a
// normal number. The sum overflows only where the quotient does, and there cos^2 is below the
// smallest normal number and comes out 0.
inline double perspectiveCosineSquared(double radiusSquared, double focusLength) noexcept {
    return focusLength / (focusLength + radiusSquared / focusLength);
}

// cos^4 vignetting; a filter that is off is left to the host.
inline void vignette(double vignetting, double cosineSquared, CameraRay& ray) noexcept {
    const double v = cosineSquared * cosineSquared * vignetting + (1.0 - vignetting);
    ray.filter[0] = v;
    ray.filter[1] = 0.0;
    ray.filter[2] = 0.0;
    ray.filter[3] = 0.0;
    ray.filter[4] = v;
    ray.filter[5] = 0.0;
    ray.filter[6] = 0.0;
    ray.filter[7] = 0.0;
    ray.filter[8] = v;
}

// Offset on the lens
inline Vec3 lensOffsetOf(const TimeSample& e, double lensX, double lensY) noexcept {
    return {lensX * e.lensRight[0] + lensY * e.lensUp[0],
            lensX * e.lensRight[1] + lensY * e.lensUp[1],
            lensX * e.lensRight[2] + lensY * e.lensUp[2]};
}

// The film point shifted, and the square of its undistorted radius on the focal plane.
struct FilmPoint {
    double shiftedX, shiftedY;
    double radiusSquared;
};

inline FilmPoint filmPointOf(const TimeSample& e, double filmX, double filmY) noexcept {
    FilmPoint p;
    p.shiftedX = filmX + e.shiftX;
    p.shiftedY = filmY + e.shiftY;
    const double planeX = p.shiftedX * e.rightLength;
    const double planeY = p.shiftedY * e.upLength;
    p.radiusSquared = planeX * planeX + planeY * planeY;
    return p;
}

// Whether every sample of the table has its vignetting on, none has, or the sample must be asked.
enum class Vignetting { off, on, perSample };

template <Vignetting kVignetting> inline bool isVignetted(const TimeSample& e) noexcept {
    if constexpr (kVignetting == Vignetting::perSample) {
        return e.vignetting > 0.0;
    } else {
        return kVignetting == Vignetting::on;
    }
}

// The formulas as they stand, for inputs outside the range of the plain forms, where infinities,
// zeros and not-a-number must come out as the formulas give them.
void traceAnyRay(const TimeSample& e, double filmX, double filmY, double lensX, double lensY,
                 CameraRay& ray) noexcept {
    const Vec3 lensOffset = lensOffsetOf(e, lensX, lensY);
    const FilmPoint p = filmPointOf(e, filmX, filmY);
    const double radius = std::sqrt(p.radiusSquared);
    const double angle = arctangentOfRatio(radius, e.focusLength);
    double factor = 0.0;
    if (radius != 0.0) {
        factor = radius / (angle * e.focusLength * e.distortion * e.fisheyeNorm +
                           (1.0 - e.distortion) * radius);
    }
    const Aim aim = aimAt(e, factor * p.shiftedX, factor * p.shiftedY, lensOffset);
    writeRay(e, aim, 1.0 / std::sqrt(aim.lengthSquared), lensOffset, ray);
    if (isVignetted<Vignetting::perSample>(e)) {
        vignette(e.vignetting, cosineSquared(p.radiusSquared, e.focusLength), ray);
    }
}

// DBL_MIN <= x <= DBL_MAX: a positive normal number. Not-a-number fails the first test, so the
// second can ask "not above", which lets the comparison read its bound from memory.
inline bool isPositiveNormal(double x) noexcept {
    return x >= DBL_MIN && !(x > DBL_MAX);
}

// 1 / sqrt(x) for x with a normal reciprocal, as sqrt(x) x (1 / x): the square root and the
// division then run side by side instead of one waiting for the other. Within 3 units in the
// last place of the plain form.
inline double inverseSquareRootOfNormal(double x) noexcept {
    return std::sqrt(x) * (1.0 / x);
}

// The same for any x >= 0. x and 1 / x are both normal numbers exactly for x in [2^-1022,
// 2^1022]; elsewhere, and for not-a-number, the plain form. The test is on x alone, so that the
// square root can start before it, and is written as the one above.
inline double inverseSquareRoot(double x) noexcept {
    const double root = std::sqrt(x);
    if (x >= DBL_MIN && !(x > 0x1p1022)) [[likely]] {
        return root * (1.0 / x);
    }
    return 1.0 / root;
}

// Without distortion the factor is exactly 1 wherever the radius is positive and finite and the
// focus length and fisheyeNorm are finite, and the angle is needed only for vignetting. The
// product below is a positive normal number only there (where it is not, the ray just takes the
// general way). Returns false, writing nothing, elsewhere.
template <Vignetting kVignetting>
inline bool tracePerspectiveRay(const TimeSample& e, double filmX, double filmY, double lensX,
                                double lensY, CameraRay& ray) noexcept {
    const FilmPoint p = filmPointOf(e, filmX, filmY);
    if (!isPositiveNormal(p.radiusSquared * (e.focusLength * e.fisheyeNorm))) [[unlikely]] {
        return false;
    }
    const Vec3 lensOffset = lensOffsetOf(e, lensX, lensY);
    const Aim aim = aimAt(e, p.shiftedX, p.shiftedY, lensOffset);
    writeRay(e, aim, inverseSquareRoot(aim.lengthSquared), lensOffset, ray);
    if (isVignetted<kVignetting>(e)) {
        vignette(e.vignetting, perspectiveCosineSquared(p.radiusSquared, e.focusLength), ray);
    }
    return true;
}

// With distortion the factor is 1 / w, w = distortion x fisheyeNorm x atan(t) / t +
// (1 - distortion), t = radius / focus length, and aiming along w times the formulas' direction
// spares the division by w. Returns false, writing nothing, where w or that aim is so large or so
// small that it would overflow or underflow somewhere the formulas do not.
template <Vignetting kVignetting>
inline bool traceDistortedRay(const TimeSample& e, double filmX, double filmY, double lensX,
                              double lensY, CameraRay& ray) noexcept {
    const FilmPoint p = filmPointOf(e, filmX, filmY);
    const double focusLength = e.focusLength;
    if (!(focusLength > kPlainFocusLengthMin && focusLength < kPlainFocusLengthMax &&
          p.radiusSquared > 0.0 && p.radiusSquared < kPlainRadiusSquaredMax)) {
        return false;
    }
    // The reciprocal depends on the sample alone, so it is ready long before the radius
    const double tangentSquared = p.radiusSquared * (1.0 / (focusLength * focusLength));
    const double axisWeight =
        e.distortion * e.fisheyeNorm * arctangentRatio(tangentSquared) + (1.0 - e.distortion);
    const Vec3 lensOffset = lensOffsetOf(e, lensX, lensY);
    const Aim aim = aimAlong(e, p.shiftedX, p.shiftedY, axisWeight, lensOffset);
    const double weightSize = std::fabs(axisWeight);
    if (!(tangentSquared <= 1.0 && weightSize > kPlainAxisWeightMin &&
          weightSize < kPlainAxisWeightMax && aim.lengthSquared > kPlainAimMin &&
          aim.lengthSquared < kPlainAimMax)) {
        return false;
    }
    // A negative weight turns the aim round
    writeRay(e, aim, std::copysign(inverseSquareRootOfNormal(aim.lengthSquared), axisWeight),
             lensOffset, ray);
    if (isVignetted<kVignetting>(e)) {
        vignette(e.vignetting, 1.0 / (1.0 + tangentSquared), ray);
    }
    return true;
}

// Each kind of lens in a function of its own, with the general way as its fallback. All return 1,
// the evaluation's result.
template <Vignetting kVignetting>
int tracePerspective(const TimeSample& e, double filmX, double filmY, double lensX, double lensY,
                     CameraRay& ray) noexcept {
    if (!tracePerspectiveRay<kVignetting>(e, filmX, filmY, lensX, lensY, ray)) {
        traceAnyRay(e, filmX, filmY, lensX, lensY, ray);
    }
    return 1;
}

template <Vignetting kVignetting>
int traceDistorted(const TimeSample& e, double filmX, double filmY, double lensX, double lensY,
                   CameraRay& ray) noexcept {
    if (!traceDistortedRay<kVignetting>(e, filmX, filmY, lensX, lensY, ray)) {
        traceAnyRay(e, filmX, filmY, lensX, lensY, ray);
    }
    return 1;
}

inline bool isUndistorted(const TimeSample& e) noexcept {
    return e.distortion == 0.0;
}

int trace(const TimeSample& e, double filmX, double filmY, double lensX, double lensY,
          CameraRay& ray) noexcept {
    return isUndistorted(e)
               ? tracePerspective<Vignetting::perSample>(e, filmX, filmY, lensX, lensY, ray)
               : traceDistorted<Vignetting::perSample>(e, filmX, filmY, lensX, lensY, ray);
}

using Tracer = int (*)(const TimeSample&, double, double, double, double, CameraRay&) noexcept;

// Indexed by LensKind. A call through the table, not a switch, keeps each kind's function whole and
// out of the others' way.
constexpr Tracer kTracers[] = {
    trace,
    tracePerspective<Vignetting::off>,
    tracePerspective<Vignetting::on>,
    traceDistorted<Vignetting::off>,
    traceDistorted<Vignetting::on>,
};
static_assert(std::size(kTracers) == static_cast<std::size_t>(LensKind::vignettedDistorted) + 1);

// What the test says of every sample of the table; nothing where the samples differ.
template <typename Test>
std::optional<bool> sameForAll(std::span<const TimeSample> table, Test test) noexcept {
    if (table.empty()) {
        return std::nullopt;
    }
    const bool first = test(table.front());
    for (const TimeSample& e : table) {
        if (test(e) != first) {
            return std::nullopt;
        }
    }
    return first;
}

} // namespace

void traceRay(const TimeSample& e, double filmX, double filmY, double lensX, double lensY,
              CameraRay& ray) noexcept {
    trace(e, filmX, filmY, lensX, lensY, ray);
}

int cameraEvaluate(void* inst, double filmX, double filmY, double lensX, double lensY,
                   double timeFraction, CameraRay* ray) noexcept {
    const auto* instance = static_cast<const CameraInstance*>(inst);
    if (!instance || !instance->samples || !ray) {
        return 0;
    }
    const TimeSample& e = instance->samples[sampleIndex(timeFraction, instance->sampleCount)];
    return kTracers[static_cast<uint32_t>(instance->lensKind)](e, filmX, filmY, lensX, lensY, *ray);
}

LensKind lensKindOf(std::span<const TimeSample> table) noexcept {
    const std::optional<bool> perspective = sameForAll(table, isUndistorted);
    const std::optional<bool> vignetted = sameForAll(table, isVignetted<Vignetting::perSample>);
    if (!perspective || !vignetted) {
        return LensKind::perSample;
    }
    if (*perspective) {
        return *vignetted ? LensKind::vignettedPerspective : LensKind::perspective;
    }
    return *vignetted ? LensKind::vignettedDistorted : LensKind::distorted;
}

} // namespace vantorel
