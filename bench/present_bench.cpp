// The DOS program's present against a memset of the canvas, natively: the 32-bit
// copy and the 24-bit packer, each over a whole frame into a separate buffer (the
// stand-in for video memory). Natively the packer is its portable form, the one the
// simulated PC runs; the DOS program's own is measured in DOSBox-X (bench/dosboxx_bench.sh).
#include "bench/ratio.h"
#include "core/gfx.h"
#include "dos/vesa.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t Pixels = size_t(SCR_Width) * SCR_Height;

struct Buffers {
    std::vector<uint32_t> canvas = std::vector<uint32_t>(Pixels);
    std::vector<uint8_t> screen = std::vector<uint8_t>(Pixels * 4);
    Buffers() {
        for (size_t i = 0; i < Pixels; i++) {
            canvas[i] = (uint32_t)(i * 2654435761u);
        }
    }
};

Buffers& B() {
    static Buffers b;
    return b;
}

void BM_MemsetFloor(benchmark::State& state) {
    int v = 0;
    for (auto _ : state) {
        std::memset(B().canvas.data(), v++ & 0xFF, Pixels * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFloor);

void BM_Copy32(benchmark::State& state) {
    for (auto _ : state) {
        VESA_Copy32(B().screen.data(), B().canvas.data(), (uint32_t)Pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Copy32);

void BM_Pack24(benchmark::State& state) {
    for (auto _ : state) {
        VESA_Pack24(B().screen.data(), B().canvas.data(), (uint32_t)Pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Pack24);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_Copy32", "BM_MemsetFloor", "a copy: about 2"},
         {"BM_Pack24", "BM_MemsetFloor", "the portable form, the simulated PC's"}});
}
