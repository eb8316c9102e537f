/*
 * Builds what the ray benchmarks share: a fixed set of random ray inputs, a moving camera whose
 * table of kSampleCount + 1 time samples is made by makeTimeSample, the pinhole floor copied from
 * such a table, and the module opened and activated once for every benchmark. traceBatch then
 * drives either evaluate function over the inputs into one ray record.
 */
#include "ray_cases.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "camera/ray_evaluation.h"
#include "camera/time_samples.h"
#include "camera/vec3.h"
#include "host/host_interface.h"
#include "stand_in_host/camera_module_names.h"

namespace vantorel::bench {

// Linear search by exact name; the pointer returned points into the constexpr array and stays
// valid for the program's life.
const RayCase* findRayCase(std::string_view name) {
    for (const RayCase& c : kRayCases) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

std::vector<RayInput> makeRayInputs(std::size_t count) {
    // A fixed seed gives the same inputs on every run, so timings from different runs trace the
    // same rays.
    std::mt19937_64 engine(20240611);
    // The top 53 bits of each 64-bit draw, scaled by 2^-53, give a double uniform on [0, 1) that
    // never reaches 1.
    const auto uniform = [&] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
    std::vector<RayInput> inputs(count);
    for (RayInput& in : inputs) {
        // Centred on the film: for the 0.036 m width, (u - 0.5) x width spans [-0.018, 0.018).
        in.filmX = (uniform() - 0.5) * kFilmWidth;
        in.filmY = (uniform() - 0.5) * kFilmHeight;
        // Rejection sampling: a point of the square [-1, 1)^2 outside the unit disk is drawn
        // again, about 1 - pi/4 or 21% of tries, so lens points are uniform over the disk.
        do {
            in.lensX = 2.0 * uniform() - 1.0;
            in.lensY = 2.0 * uniform() - 1.0;
        } while (in.lensX * in.lensX + in.lensY * in.lensY > 1.0);
        in.timeFraction = uniform();
    }
    return inputs;
}

namespace {

// The camera at fraction s of the exposure: it dollies forward and pans while focus follows.
SampleInputs movingCameraAt(const RayCase& rayCase, double s) {
    SampleInputs in{};
    in.zoom = 2.6217;
    in.horizontalShift = 0.05;
    in.verticalShift = -0.02;
    in.distortion = rayCase.distortion;
    in.vignetting = rayCase.vignetting;
    in.focusDistance = 4.0 + s;
    in.fStop = 2.8;
    in.filmWidth = kFilmWidth;
    in.filmHeight = kFilmHeight;
    // At s = 0 the camera stands at (1, 1.7, -3) panned 0.3 rad and focused at 4; at s = 1 it
    // stands at (1.5, 1.7, -1) panned 0.4 rad and focused at 5.
    const double pan = 0.3 + 0.1 * s;
    in.position = {1.0 + 0.5 * s, 1.7, -3.0 + 2.0 * s};
    // right and forward stay unit length and orthogonal for any pan, both turned about the fixed
    // up axis.
    in.right = {std::cos(pan), 0.0, -std::sin(pan)};
    in.up = {0.0, 1.0, 0.0};
    in.forward = {std::sin(pan), 0.0, std::cos(pan)};
    return in;
}

} // namespace

MovingCamera::MovingCamera(const RayCase& rayCase) : table_(kSampleCount + 1) {
    // i runs through 0..kSampleCount inclusive, so the table holds N + 1 = 9 samples, each at the
    // time sampleTime(0, 1, N, i) gives.
    for (uint32_t i = 0; i <= kSampleCount; ++i) {
        table_[i] = makeTimeSample(movingCameraAt(rayCase, sampleTime(0.0, 1.0, kSampleCount, i)));
    }
    instance_.sampleCount = kSampleCount;
    // The instance points into table_, so the camera must stay where it is while the pointer is
    // used; copying is deleted.
    instance_.samples = table_.data();
    instance_.lensKind = lensKindOf(table_); // as a frame sorts its table
}

PinholeCamera pinholeOf(const std::vector<TimeSample>& table) {
    // Keeps the lens table's N: its size less one.
    PinholeCamera pinhole{{}, static_cast<uint32_t>(table.size() - 1)};
    for (const TimeSample& e : table) {
        PinholeSample p{};
        for (int c = 0; c < 3; ++c) {
            p.right[c] = e.rightAxis[c];
            p.up[c] = e.upAxis[c];
            // forward takes the focus axis unnormalised, so the floor's rays are scaled as the
            // lens camera's.
            p.forward[c] = e.focusAxis[c];
            p.position[c] = e.position[c];
            p.filmNormal[c] = e.filmNormal[c];
        }
        pinhole.samples.push_back(p);
    }
    return pinhole;
}

namespace {

// Exits rather than returning, so no benchmark ever runs on a module that failed to open or
// activate.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "cannot benchmark the module %s: %s\n", VANTOREL_MODULE_FILE, why.c_str());
    std::exit(1);
}

standin::CameraModuleHost activatedModule() {
    auto opened = standin::CameraModuleHost::open(VANTOREL_MODULE_FILE, standin::kCameraServerName);
    if (!opened) {
        fail(std::string(standin::errorName(opened.failure().error)) + " " +
             opened.failure().detail);
    }
    standin::CameraModuleHost& modules = opened.value();
    modules.host().log().setRecording(false);
    if (auto activated = modules.activate(); !activated) {
        fail(activated.failure().detail);
    }
    return std::move(modules);
}

// Volatile, so every read in floorEvaluate is a real load and the compiler cannot turn the floor's
// indirect call into a direct, inlined one.
EvaluateFunction volatile floorSlot = pinholeEvaluate;

} // namespace

standin::CameraModuleHost& benchmarkModule() {
    // A function-local static: opened and activated on the first call only, then shared by every
    // benchmark.
    static standin::CameraModuleHost modules = activatedModule();
    return modules;
}

EvaluateFunction handlerEvaluate() {
    return benchmarkModule().handler().evaluate;
}

EvaluateFunction floorEvaluate() {
    return floorSlot;
}

// The same record is overwritten by each call, so only the last ray is left in it.
void traceBatch(EvaluateFunction evaluate, void* camera, std::span<const RayInput> inputs,
                CameraRay& ray) {
    for (const RayInput& in : inputs) {
        evaluate(camera, in.filmX, in.filmY, in.lensX, in.lensY, in.timeFraction, &ray);
    }
}

} // namespace vantorel::bench
