#include "hosts/shot/yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace shot {

namespace {

int Fixed(double weight) {
    return static_cast<int>(std::lround(weight * 65536));
}

// One row of the picture as words: the canvas row `row` enlarged, black around
// it; row -1 is a black row.
void Expand(const YuvLayout& l, int row, uint32_t* out) {
    std::fill_n(out, l.width, 0u);
    if (row < 0) {
        return;
    }
    const uint32_t* src = l.canvas + static_cast<size_t>(row) * l.canvasWidth;
    uint32_t* dst = out + l.x;
    for (int i = 0; i < l.canvasWidth; i++, dst += l.scale) {
        std::fill_n(dst, l.scale, src[i]);
    }
}

// The canvas row shown on picture row y, or -1.
int CanvasRow(const YuvLayout& l, int y) {
    int r = y - l.y;
    if (r < 0 || r >= l.canvasHeight * l.scale) {
        return -1;
    }
    return r / l.scale;
}

// The luma of picture row y's canvas row, enlarged, black around it.
void LumaRow(const YuvLayout& l, const YuvCoefficients& k, int row, uint8_t* out) {
    std::memset(out, 16, l.width);
    if (row < 0) {
        return;
    }
    const uint32_t* src = l.canvas + static_cast<size_t>(row) * l.canvasWidth;
    uint8_t* dst = out + l.x;
    for (int i = 0; i < l.canvasWidth; i++, dst += l.scale) {
        uint32_t w = src[i];
        int y =
            (k.yr * static_cast<int>((w >> 16) & 0xFF) + k.yg * static_cast<int>((w >> 8) & 0xFF) +
             k.yb * static_cast<int>(w & 0xFF) + (33 << 15)) >>
            16;
        std::memset(dst, y, l.scale);
    }
}

} // namespace

YuvCoefficients MakeYuvCoefficients(bool bt709) {
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double ys = 219.0 / 255, cs = 224.0 / 255;
    YuvCoefficients k;
    k.yr = Fixed(kr * ys);
    k.yb = Fixed(kb * ys);
    k.yg = Fixed(ys) - k.yr - k.yb; // white is 235 exactly
    k.ur = Fixed(-kr / (2 * (1 - kb)) * cs);
    k.ub = Fixed(0.5 * cs);
    k.ug = -k.ur - k.ub; // every grey has chroma 128
    k.vr = Fixed(0.5 * cs);
    k.vb = Fixed(-kb / (2 * (1 - kr)) * cs);
    k.vg = -k.vr - k.vb;
    (void)kg;
    return k;
}

void ToYuv420Rows(const YuvLayout& l, bool bt709, uint8_t* const planes[3], const int strides[3],
                  int first, int last) {
    const YuvCoefficients k = MakeYuvCoefficients(bt709);
    const int half = l.width / 2;
    std::vector<uint32_t> rows(static_cast<size_t>(l.width) * 2);
    std::vector<uint8_t> luma(l.width);
    uint32_t* e[2] = {rows.data(), rows.data() + l.width};
    int expanded[2] = {-2, -2}, lumaRow = -2, chromaRows[2] = {-2, -2};
    for (int j = first; j < last; j++) {
        int r[2] = {CanvasRow(l, 2 * j), CanvasRow(l, 2 * j + 1)};
        for (int h = 0; h < 2; h++) {
            if (r[h] != lumaRow) {
                LumaRow(l, k, r[h], luma.data());
                lumaRow = r[h];
            }
            std::memcpy(planes[0] + static_cast<size_t>(2 * j + h) * strides[0], luma.data(),
                        l.width);
        }
        uint8_t* u = planes[1] + static_cast<size_t>(j) * strides[1];
        uint8_t* v = planes[2] + static_cast<size_t>(j) * strides[2];
        if (j > first && r[0] == chromaRows[0] && r[1] == chromaRows[1]) {
            std::memcpy(u, u - strides[1], half);
            std::memcpy(v, v - strides[2], half);
            continue;
        }
        chromaRows[0] = r[0];
        chromaRows[1] = r[1];
        // Two enlarged rows kept: a row needed again is not enlarged again.
        auto row = [&](int wanted, int keep) -> const uint32_t* {
            for (int s = 0; s < 2; s++) {
                if (expanded[s] == wanted) {
                    return e[s];
                }
            }
            int s = expanded[0] == keep ? 1 : 0;
            Expand(l, wanted, e[s]);
            expanded[s] = wanted;
            return e[s];
        };
        const uint32_t* a = row(r[0], r[1]);
        const uint32_t* b = row(r[1], r[0]);
        for (int i = 0; i < half; i++) {
            uint32_t p0 = a[2 * i], p1 = a[2 * i + 1], p2 = b[2 * i], p3 = b[2 * i + 1];
            // Red and blue summed side by side in 16-bit lanes, green alone.
            uint32_t rb = (p0 & 0xFF00FF) + (p1 & 0xFF00FF) + (p2 & 0xFF00FF) + (p3 & 0xFF00FF);
            int g = static_cast<int>(((p0 >> 8) & 0xFF) + ((p1 >> 8) & 0xFF) + ((p2 >> 8) & 0xFF) +
                                     ((p3 >> 8) & 0xFF));
            int red = static_cast<int>(rb >> 16), blue = static_cast<int>(rb & 0xFFFF);
            u[i] = static_cast<uint8_t>((k.ur * red + k.ug * g + k.ub * blue + (257 << 17)) >> 18);
            v[i] = static_cast<uint8_t>((k.vr * red + k.vg * g + k.vb * blue + (257 << 17)) >> 18);
        }
    }
}

namespace {

// One band of rows, a failed allocation kept as false: an exception that leaves
// a thread ends the process, and one that leaves the calling thread while
// helpers run does too.
bool Band(const YuvLayout& l, bool bt709, uint8_t* const planes[3], const int strides[3], int first,
          int last) noexcept {
    try {
        ToYuv420Rows(l, bt709, planes, strides, first, last);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool ToYuv420(const YuvLayout& l, bool bt709, uint8_t* const planes[3], const int strides[3],
              int threads) {
    const int rows = l.height / 2;
    threads = std::max(1, std::min(threads, rows));
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads));
    std::vector<unsigned char> done(static_cast<size_t>(threads), 0);
    for (int t = 1; t < threads; t++) {
        const int first = rows * t / threads, last = rows * (t + 1) / threads;
        unsigned char* ok = &done[static_cast<size_t>(t)];
        try {
            helpers.emplace_back([=, &l] { *ok = Band(l, bt709, planes, strides, first, last); });
        } catch (const std::exception&) {
            // No thread to be had, or no memory for its start: this one takes the band.
            *ok = Band(l, bt709, planes, strides, first, last);
        }
    }
    done[0] = Band(l, bt709, planes, strides, 0, rows / threads);
    for (std::thread& h : helpers) {
        h.join();
    }
    return std::all_of(done.begin(), done.end(), [](unsigned char ok) { return ok != 0; });
}

} // namespace shot
