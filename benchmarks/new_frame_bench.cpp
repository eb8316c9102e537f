// cameraNewFrame through the module's handler record on the stand-in host: the table arithmetic
// together with the host's answers to the camera's questions at each of the N + 1 sample times
// (five channels, focus distance, f-stop, position and three axes).
#include <benchmark/benchmark.h>

#include "ray_cases.h"

namespace vantorel::bench {
namespace {

void newFrame(benchmark::State& state) {
    standin::CameraModuleHost& modules = benchmarkModule();
    standin::StandInHost& host = modules.host();
    const ItemHandle camera = host.addCamera("Benchmark camera");
    standin::SceneItem& item = host.item(camera);
    item.position.setKey(0.0, {0.0, 1.7, -3.0});
    item.position.setKey(1.0, {1.0, 1.7, 0.0});
    item.focusDistance.setKey(0.0, 4.0);
    item.focusDistance.setKey(1.0, 5.0);

    auto created = modules.create(camera);
    if (!created) {
        state.SkipWithError(created.failure().detail.c_str());
        return;
    }
    void* instance = created.value();
    const auto motionSteps = static_cast<int>(state.range(0));
    host.frameTiming().motionSteps = motionSteps;
    const FrameInfo frame = host.frameInfo(0);
    const CameraAccess access = host.cameraAccess(camera);
    // The record's own slot, as the host calls it: no wrapper in the measured loop.
    const auto newFrameSlot = modules.handler().newFrame;
    for (auto _ : state) {
        const char* failure = newFrameSlot(instance, &frame, &access);
        benchmark::DoNotOptimize(failure);
    }
    modules.destroy(instance);
    state.counters["ns_per_sample"] =
        benchmark::Counter(4.0 * motionSteps + 1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

BENCHMARK(newFrame)->ArgName("motion_steps")->Arg(0)->Arg(1)->Arg(4)->Arg(16);

} // namespace
} // namespace vantorel::bench
