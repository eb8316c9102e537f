// The ST-map tool on a 4096 x 2160 map pair (distortion 0.5): the maps on one thread and on
// every core, the file (encoding and writing) apart from them in each lossless compression the
// encoder offers, and the whole pair as the tool makes it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

#include "exr/exr_file.h"
#include "render/camera_connection.h"
#include "render/frame_renderer.h"
#include "tools/common/output_file.h"
#include "tools/stmap/lens_maps.h"
#include "tools/stmap/mapped_lens.h"

namespace vantorel::bench {
namespace {

stmap::StmapOptions cinemaMaps() {
    stmap::StmapOptions options;
    options.output = "unused.exr";
    options.distortion = 0.5;
    options.width = 4096;
    options.height = 2160;
    return options;
}

std::filesystem::path benchFile() {
    return std::filesystem::temp_directory_path() / "vantorel_stmap_bench.exr";
}

// Processor time of all threads per iteration: on a loaded machine the wall time says little,
// and the work parallelises, so on idle cores it takes about this divided by the cores.
class ProcessorTime {
public:
    void report(benchmark::State& state, const char* counter) const {
        state.counters[counter] = static_cast<double>(std::clock() - start_) / CLOCKS_PER_SEC /
                                  static_cast<double>(state.iterations());
    }

private:
    std::clock_t start_ = std::clock();
};

void stmapMaps(benchmark::State& state) {
    const stmap::MappedLens lens(cinemaMaps());
    const int threads =
        state.range(0) == 0 ? render::defaultThreadCount() : static_cast<int>(state.range(0));
    const ProcessorTime time;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stmap::computeStMaps(lens.mapping(), lens.layout(), threads));
    }
    time.report(state, "cpu_s_per_pair");
    state.counters["threads"] = threads;
    state.counters["pixels_per_s"] = benchmark::Counter(
        4096.0 * 2160.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Argument: 0 ZIP, 1 PIZ (the tool's).
void stmapFile(benchmark::State& state) {
    const stmap::MappedLens lens(cinemaMaps());
    exr::Picture picture = stmap::mapPicture(
        stmap::computeStMaps(lens.mapping(), lens.layout(), render::defaultThreadCount()),
        lens.layout(), {});
    picture.compression = state.range(0) == 0 ? exr::Compression::Zip : exr::Compression::Piz;
    size_t bytes = 0;
    const ProcessorTime time;
    for (auto _ : state) {
        const std::string file = exr::encodeExr(picture);
        tools::writeWholeFile(benchFile(), file);
        bytes = file.size();
    }
    time.report(state, "cpu_s_per_file");
    std::filesystem::remove(benchFile());
    state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
}

// Maps and file on every core, as vantorel-stmap makes them (without loading the module).
void stmapPair(benchmark::State& state) {
    const stmap::MappedLens lens(cinemaMaps());
    const ProcessorTime time;
    for (auto _ : state) {
        tools::writeWholeFile(benchFile(), exr::encodeExr(stmap::mapPicture(
                                               stmap::computeStMaps(lens.mapping(), lens.layout(),
                                                                    render::defaultThreadCount()),
                                               lens.layout(), {})));
    }
    time.report(state, "cpu_s_per_pair");
    std::filesystem::remove(benchFile());
}

// 0 stands for every core.
BENCHMARK(stmapMaps)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(stmapFile)
    ->ArgName("piz")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(stmapPair)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantorel::bench
