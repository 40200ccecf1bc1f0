// One frame of the scene against the physical floor of painting a frame: a
// memset of the whole canvas, measured side by side in the same run.
#include "core/gfx.h"
#include "scene/parts.h"

#include "bench/ratio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_RenderFrame", "BM_MemsetFloor", "goal: at most 2.0"},
                                 {"BM_RenderRegenerating", "BM_MemsetFloor", "goal: at most 2.5"}},
                                [](std::ostream& out) {
                                    out << "backdrop recording: " << KVX_BackdropBytes()
                                        << " bytes\n";
                                });
}
