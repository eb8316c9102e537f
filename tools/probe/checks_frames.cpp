// Checks of new frames and the rays evaluated from them.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "stand_in_host/number_text.h"
#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

using standin::numberText;

constexpr int kFrames = 40;
constexpr int kMostMotionSteps = 300;
constexpr int kRaysPerFrame = 200;
// Rays through the lens centre at the ends of the exposure and just beyond them.
constexpr int kRaysAtTheEnds = 4;
constexpr double kUnwritten = 12345.0; // what a ray's filter holds until the camera writes it

struct Frame {
    Scene scene;
    FrameInfo info;
    CameraAccess access;
    double vignetting;
    std::string which; // names the frame in findings
};

void setChannels(Session& s, const Frame& frame) {
    Random& random = s.random();
    const double values[kParameterCount] = {random.logBetween(0.3, 10.0), random.between(-0.3, 0.3),
                                            random.between(-0.3, 0.3), random.between(-0.5, 1.5),
                                            frame.vignetting};
    for (int p = 0; p < kParameterCount; ++p) {
        if (standin::Channel* channel = s.channelOf(frame.scene.item, p)) {
            channel->setValue(values[p]);
        }
    }
}

// The time fraction of ray r: the first rays go through the lens centre at the exposure's ends
// and just beyond them, where a fraction still picks the first or the last time sample.
double timeFraction(Session& s, const FrameInfo& frame, int r) {
    const double samples = 4.0 * frame.motionSteps;
    const double beyond = samples > 0.0 ? 0.5 / samples : 0.5;
    switch (r) {
    case 0:
        return 0.0;
    case 1:
        return 1.0;
    case 2:
        return -beyond;
    case 3:
        return 1.0 + beyond;
    default:
        return s.random().uniform();
    }
}

double length(const double (&v)[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void checkFilter(Check& check, const Frame& frame, const CameraRay& ray) {
    for (int c = 0; c < 9; ++c) {
        const double entry = ray.filter[c];
        if (frame.vignetting <= 0.0) {
            check.expect(entry == kUnwritten, frame.which + ": filter written without vignetting");
        } else if (c % 4 == 0) {
            check.expect(entry > 0.0 && entry <= 1.0, frame.which + ": vignetting filter " +
                                                          numberText(entry) + " outside 0..1");
        } else {
            check.expect(entry == 0.0, frame.which + ": vignetting filter off its diagonal");
        }
    }
}

void checkRay(Session& s, Check& check, void* instance, const Frame& frame, int r) {
    Random& random = s.random();
    const bool atTheEnds = r < kRaysAtTheEnds;
    const std::array<double, 5> at = {random.between(-0.5, 0.5) * frame.access.filmWidth,
                                      random.between(-0.5, 0.5) * frame.access.filmHeight,
                                      atTheEnds ? 0.0 : random.between(-0.7, 0.7),
                                      atTheEnds ? 0.0 : random.between(-0.7, 0.7),
                                      timeFraction(s, frame.info, r)};
    Guarded<CameraRay> ray;
    for (double& entry : ray.record().filter) {
        entry = kUnwritten;
    }
    if (!check.expect(s.evaluate(check, instance, at, ray) == 1,
                      frame.which + ": evaluation gave no ray")) {
        return;
    }
    const CameraRay& written = ray.record();
    const double directionLength = length(written.direction);
    check.expect(std::fabs(directionLength - 1.0) < 1e-9,
                 frame.which + ": direction of length " + numberText(directionLength));
    // Without motion steps the one sample is at the exposure's start.
    const bool atStart = r % 2 == 0 || frame.info.motionSteps == 0;
    for (int c = 0; c < 3; ++c) {
        check.expect(written.filmNormal[c] == frame.scene.forward[c],
                     frame.which + ": film normal is not the camera's forward axis");
        const double expected = atStart ? frame.scene.start[c] : frame.scene.end[c];
        check.expect(!atTheEnds || std::fabs(written.origin[c] - expected) <=
                                       1e-9 * (1.0 + std::fabs(expected)),
                     frame.which + ": ray at time fraction " + numberText(at[4]) +
                         " does not start where the camera is then");
    }
    checkFilter(check, frame, written);
}

// A random camera on its first frame with the given motion steps, or none when the check is
// over for it.
void* startFrame(Session& s, Check& check, Frame& frame, int number, int motionSteps) {
    frame.info = s.host().frameInfo(number);
    frame.info.motionSteps = motionSteps;
    frame.scene = s.randomScene("Frame " + std::to_string(number), frame.info.exposureStart,
                                frame.info.exposureStart + frame.info.exposureDuration);
    frame.vignetting = s.random().chance(0.5) ? 0.0 : s.random().uniform();
    frame.which = "frame with " + std::to_string(motionSteps) + " motion steps";
    void* instance = s.create(check, frame.scene.item);
    if (!instance) {
        return nullptr;
    }
    setChannels(s, frame);
    frame.access = s.host().cameraAccess(frame.scene.item);
    const char* failure = s.newFrame(check, instance, frame.info, frame.access);
    if (!check.expect(!failure, frame.which + " refused: " + quotedText(failure))) {
        s.functions().destroy(instance);
        return nullptr;
    }
    return instance;
}

bool sameRay(const CameraRay& a, const CameraRay& b) {
    return std::memcmp(a.origin, b.origin, sizeof a.origin) == 0 &&
           std::memcmp(a.direction, b.direction, sizeof a.direction) == 0;
}

// What a ray at an outside time fraction turned out to be, beside the rays at both ends.
std::string outsideOutcome(Session& s, Check& check, void* instance, double fraction,
                           const CameraRay& first, const CameraRay& last) {
    Guarded<CameraRay> ray;
    const auto before = ray.bytes();
    const int result = s.evaluate(check, instance, {0.0, 0.0, 0.0, 0.0, fraction}, ray);
    const std::string which = "time fraction " + numberText(fraction);
    if (result == 0) {
        check.advise(ray.unchangedSince(before), which + " gave no ray but wrote one");
        return "none";
    }
    if (sameRay(ray.record(), first)) {
        return "first sample";
    }
    if (sameRay(ray.record(), last)) {
        return "last sample";
    }
    bool finite = true;
    for (int c = 0; c < 3; ++c) {
        finite = finite && std::isfinite(ray.record().origin[c]);
    }
    check.advise(finite && std::fabs(length(ray.record().direction) - 1.0) < 1e-9,
                 which + " gave a ray that is not finite or not of unit length");
    return "another ray";
}

CameraRay rayAt(Session& s, Check& check, void* instance, double fraction) {
    Guarded<CameraRay> ray;
    s.evaluate(check, instance, {0.0, 0.0, 0.0, 0.0, fraction}, ray);
    return ray.record();
}

} // namespace

// Frames with random motion steps; rays from every part of the film, lens and exposure stay in
// their record, are unit length and follow the camera's motion.
void checkFramesAndRays(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    int rays = 0;
    for (int f = 0; f < kFrames; ++f) {
        Frame frame;
        void* instance = startFrame(s, check, frame, f, s.random().between(0, kMostMotionSteps));
        if (!instance) {
            continue;
        }
        for (int r = 0; r < kRaysPerFrame; ++r, ++rays) {
            checkRay(s, check, instance, frame, r);
        }
        s.functions().destroy(instance);
    }
    s.checkHost(check);
    check.note(std::to_string(kFrames) + " frames, " + std::to_string(rays) + " rays");
}

// A time fraction whose sample index falls outside the table is the module's to handle: no ray,
// or a ray of the first or last sample, are sound answers; a ray that is not finite is a warning.
void checkFractionsOutsideTheTable(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    Frame frame;
    const int motionSteps = s.random().between(1, 8);
    void* instance = startFrame(s, check, frame, 0, motionSteps);
    if (!instance) {
        return;
    }
    const double samples = 4.0 * motionSteps;
    const double infinity = std::numeric_limits<double>::infinity();
    const double fractions[] = {1.0 + 2.0 / samples,
                                -2.0 / samples,
                                2.0,
                                -1.0,
                                1e300,
                                -1e300,
                                infinity,
                                -infinity,
                                std::numeric_limits<double>::quiet_NaN()};
    const CameraRay first = rayAt(s, check, instance, 0.0);
    const CameraRay last = rayAt(s, check, instance, 1.0);
    std::string seen;
    for (double fraction : fractions) {
        seen += (seen.empty() ? "" : ", ") + numberText(fraction) + " " +
                outsideOutcome(s, check, instance, fraction, first, last);
    }
    s.functions().destroy(instance);
    check.note(std::to_string(motionSteps) + " motion steps; " + seen);
}

// A negative motion-step count makes a table the module cannot build; refusing the frame and
// its rays is sound, as are finite rays from a frame it accepts.
void checkNegativeMotionSteps(Session& s, Check& check) {
    if (!s.activate(check)) {
        return;
    }
    const Scene scene = s.randomScene("Negative motion steps", 0.0, 1.0);
    void* instance = s.create(check, scene.item);
    if (!instance) {
        check.skip("no camera to frame");
        return;
    }
    const CameraAccess access = s.host().cameraAccess(scene.item);
    std::string seen;
    for (int motionSteps : {-1, -s.random().between(2, 1000)}) {
        FrameInfo frame = s.host().frameInfo(0);
        frame.motionSteps = motionSteps;
        const char* failure = s.newFrame(check, instance, frame, access);
        check.expect(!failure || terminatedWithin(failure, kLongestText),
                     "new frame returned an unterminated error text");
        Guarded<CameraRay> ray;
        const auto before = ray.bytes();
        const int result = s.evaluate(check, instance, {0.0, 0.0, 0.0, 0.0, 0.5}, ray);
        const std::string which = std::to_string(motionSteps) + " motion steps";
        if (failure) {
            check.advise(result == 0 && ray.unchangedSince(before),
                         which + ": a ray came from a frame that was refused");
        } else {
            check.advise(result == 1 && std::fabs(length(ray.record().direction) - 1.0) < 1e-9,
                         which + ": the frame was accepted but gave no unit ray");
        }
        seen += (seen.empty() ? "" : "; ") + which + " " +
                (failure ? "refused with " + quotedText(failure) : std::string("accepted"));
    }
    s.functions().destroy(instance);
    s.checkHost(check);
    check.note(seen);
}

} // namespace vantorel::inspect
