// One frame of the scene against the physical floor of painting a frame: a
// memset of the whole canvas, measured side by side in the same run.
#include "core/gfx.h"
#include "scene/kvx.h"

#include <benchmark/benchmark.h>

#include <iomanip>
#include <ostream>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t FrameBytes = SCR_Width * SCR_Height * 4;

std::vector<uint32_t>& Canvas() {
    static std::vector<uint32_t> canvas(SCR_Width * SCR_Height, 0);
    return canvas;
}

void BM_MemsetFloor(benchmark::State& state) {
    uint32_t* c = Canvas().data();
    int v = 0;
    for (auto _ : state) {
        std::memset(c, v++ & 0xFF, FrameBytes);
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FrameBytes);
}
BENCHMARK(BM_MemsetFloor);

// A frame outside the regeneration windows: what nearly every frame costs.
void BM_RenderFrame(benchmark::State& state) {
    static bool ready = KVX_Init() != 0;
    if (!ready) {
        state.SkipWithError("KVX_Init failed");
        return;
    }
    uint32_t* c = Canvas().data();
    KVX_Render(c, 0.0f); // fill the pattern rows once
    float t = 0.5f;
    for (auto _ : state) {
        KVX_Render(c, t);
        t += 0.0001f;
        if (t > 6.3f) {
            t = 0.5f;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FrameBytes);
}
BENCHMARK(BM_RenderFrame);

// A frame inside a regeneration window: 64 rows rebuilt from fresh draws.
void BM_RenderRegenerating(benchmark::State& state) {
    static bool ready = KVX_Init() != 0;
    if (!ready) {
        state.SkipWithError("KVX_Init failed");
        return;
    }
    uint32_t* c = Canvas().data();
    for (auto _ : state) {
        KVX_Render(c, 0.05f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderRegenerating);

// Remembers each benchmark's best time per iteration (over --benchmark_repetitions)
// for the closing ratio: the least disturbed run of each, side by side.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal: a reporter of one's own does not get the
    // library's own choice.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Single runs, or with --benchmark_report_aggregates_only their median.
            bool single = r.run_type == Run::RT_Iteration;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((single || median) && !r.error_occurred) {
                std::string name = r.run_name.function_name;
                double t = r.GetAdjustedRealTime();
                auto it = times.find(name);
                if (it == times.end() || t < it->second) {
                    times[name] = t;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto floor = reporter.times.find("BM_MemsetFloor");
    if (floor != reporter.times.end() && floor->second > 0) {
        for (const char* name : {"BM_RenderFrame", "BM_RenderRegenerating"}) {
            auto it = reporter.times.find(name);
            if (it != reporter.times.end()) {
                // Through the reporter's own stream, so that the lines come after its table.
                std::ostream& out = reporter.GetOutputStream();
                out << name << " / memset floor: " << std::fixed << std::setprecision(2)
                    << it->second / floor->second << " (target for a frame: at most 3)\n";
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
