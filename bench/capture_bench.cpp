// trackshot's conversion to yuv420p at --scale 3 (1920 x 1440) from the canvas,
// on one thread and on four, against a memset of the enlarged frame's words
// (11 MB), the floor of anything that writes the picture.
#include "bench/ratio.h"
#include "core/gfx.h"
#include "hosts/shot/yuv.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int Scale = 3, W = SCR_Width * Scale, H = SCR_Height * Scale;

struct Buffers {
    std::vector<uint32_t> canvas = std::vector<uint32_t>(size_t(SCR_Width) * SCR_Height);
    std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * H);
    std::vector<uint8_t> yuv = std::vector<uint8_t>(size_t(W) * H * 3 / 2);
    Buffers() {
        for (size_t i = 0; i < canvas.size(); i++) {
            canvas[i] = uint32_t(i * 2654435761u);
        }
    }
};

Buffers& B() {
    static Buffers b;
    return b;
}

void BM_MemsetFrame(benchmark::State& state) {
    int v = 0;
    for (auto _ : state) {
        std::memset(B().frame.data(), v++ & 0xFF, B().frame.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFrame);

void Convert(benchmark::State& state, int threads) {
    const shot::YuvLayout l{B().canvas.data(), SCR_Width, SCR_Height, Scale, 0, 0, W, H};
    uint8_t* y = B().yuv.data();
    uint8_t* const planes[3] = {y, y + size_t(W) * H, y + size_t(W) * H * 5 / 4};
    const int strides[3] = {W, W / 2, W / 2};
    for (auto _ : state) {
        if (!shot::ToYuv420(l, true, planes, strides, threads)) {
            state.SkipWithError("out of memory");
        }
        benchmark::ClobberMemory();
    }
}
void BM_Yuv1(benchmark::State& state) {
    Convert(state, 1);
}
BENCHMARK(BM_Yuv1)->UseRealTime();
void BM_Yuv4(benchmark::State& state) {
    Convert(state, 4);
}
BENCHMARK(BM_Yuv4)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_Yuv1", "BM_MemsetFrame", "one thread; swscale from the frame: 56"},
         {"BM_Yuv4", "BM_MemsetFrame", "four threads"}});
}
