// The web page's frame in pieces, timed by a plain clock so that the same source
// runs natively and as WebAssembly under Node.js (bench/web_bench.sh runs both and
// prints the ratios): KVX_Render, the RGBA conversion the page shows (WEB_ToRgba)
// and a memcpy of the canvas, each the median of several repetitions.
#include "core/gfx.h"
#include "scene/kvx.h"
#include "hosts/web/web.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Pixels = uint32_t(SCR_Width) * SCR_Height;

template <class F> double MedianMicroseconds(F step, int perRepetition, int repetitions) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; r++) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRepetition; i++) {
            step(i);
        }
        std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
        times.push_back(d.count() / perRepetition);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    if (!KVX_Init()) {
        std::fprintf(stderr, "web_bench: KVX_Init failed\n");
        return 1;
    }
    std::vector<uint32_t> canvas(Pixels, 0), copy(Pixels, 0);
    std::vector<uint8_t> rgba(Pixels * 4);
    KVX_Render(canvas.data(), 0.0f);
    volatile uint32_t sink = 0;
    double render = MedianMicroseconds(
        [&](int i) { KVX_Render(canvas.data(), 0.5f + 0.0001f * (float)i); }, 200, 15);
    double present =
        MedianMicroseconds([&](int) { WEB_ToRgba(canvas.data(), rgba.data(), Pixels); }, 200, 15);
    double memcpyTime = MedianMicroseconds(
        [&](int i) {
            canvas[0] = (uint32_t)i;
            std::memcpy(copy.data(), canvas.data(), Pixels * 4);
            sink = sink + copy[Pixels - 1];
        },
        200, 15);
    std::printf("KVX_Render %.2f us\nWEB_ToRgba %.2f us\nmemcpy %.2f us\n", render, present,
                memcpyTime);
    std::printf("present / KVX_Render: %.2f (goal: at most 0.5)\n", present / render);
    std::printf("present / memcpy: %.2f\n", present / memcpyTime);
    KVX_Done();
    return 0;
}
