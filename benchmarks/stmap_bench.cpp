// The ST-map tool on a 4096 x 2160 map pair (distortion 0.5): the maps on one thread and on
// every core, and the file (encoding and writing) apart from them.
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

void stmapMaps(benchmark::State& state) {
    const stmap::MappedLens lens(cinemaMaps());
    const int threads =
        state.range(0) == 0 ? render::defaultThreadCount() : static_cast<int>(state.range(0));
    // Processor time of all threads: on a loaded machine the wall time says little, and the
    // rows are independent, so the maps take about this divided by the cores on idle ones.
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stmap::computeStMaps(lens.mapping(), lens.layout(), threads));
    }
    state.counters["cpu_s_per_pair"] = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC /
                                       static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["pixels_per_s"] = benchmark::Counter(
        4096.0 * 2160.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void stmapFile(benchmark::State& state) {
    const stmap::MappedLens lens(cinemaMaps());
    stmap::StMaps maps =
        stmap::computeStMaps(lens.mapping(), lens.layout(), render::defaultThreadCount());
    exr::Picture picture{lens.layout().dataWindow(),
                         lens.layout().displayWindow(),
                         exr::PixelType::Float,
                         {{"R", maps.undistortS},
                          {"G", maps.undistortT},
                          {"B", maps.redistortS},
                          {"A", maps.redistortT}},
                         {}};
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "vantorel_stmap_bench.exr";
    size_t bytes = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const std::string file = exr::encodeExr(picture);
        tools::writeWholeFile(path, file);
        bytes = file.size();
    }
    state.counters["cpu_s_per_file"] = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC /
                                       static_cast<double>(state.iterations());
    std::filesystem::remove(path);
    state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
}

// 0 stands for every core.
BENCHMARK(stmapMaps)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(stmapFile)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantorel::bench
