// The conversion to yuv420p from the canvas against the definition applied to
// the whole enlarged picture (vid::ToYuv), on a canvas of random colours so that
// every 2 x 2 block's chroma is a true average.
#include "hosts/shot/tests/video_read.h"
#include "hosts/shot/yuv.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The picture the layout describes, word by word.
std::vector<uint32_t> Picture(const shot::YuvLayout& l) {
    std::vector<uint32_t> out(static_cast<size_t>(l.width) * l.height, 0);
    for (int y = 0; y < l.canvasHeight * l.scale; y++) {
        for (int x = 0; x < l.canvasWidth * l.scale; x++) {
            out[static_cast<size_t>(y + l.y) * l.width + x + l.x] =
                l.canvas[static_cast<size_t>(y / l.scale) * l.canvasWidth + x / l.scale];
        }
    }
    return out;
}

TEST(Yuv, FromTheCanvasIsTheDefinitionOnThePicture) {
    std::mt19937 random(20);
    std::vector<uint32_t> canvas(31 * 17);
    for (uint32_t& w : canvas) {
        // The top byte is the canvas's own and must not matter.
        w = static_cast<uint32_t>(random());
    }
    canvas[0] = 0xFFFFFF; // white: 235 / 128 / 128
    canvas[1] = 0;
    struct Case {
        int scale, x, y, width, height, threads;
    } cases[] = {
        {1, 0, 0, 32, 18, 1}, // odd canvas sides: its last column and row pair with black
        {2, 0, 0, 62, 34, 1}, // even scale: each chroma sample inside one canvas pixel
        {3, 0, 0, 94, 52, 1}, // odd scale: blocks straddle canvas pixels
        {8, 0, 0, 248, 136, 1}, {3, 5, 3, 110, 60, 1},    // an odd place in a larger black picture
        {2, 1, 7, 64, 50, 1},   {5, 10, 11, 180, 100, 3}, // threads: bands of rows
        {3, 0, 0, 94, 52, 4},
    };
    for (const Case& c : cases) {
        const shot::YuvLayout l{canvas.data(), 31, 17, c.scale, c.x, c.y, c.width, c.height};
        for (bool bt709 : {false, true}) {
            std::vector<uint32_t> picture = Picture(l);
            for (uint32_t& w : picture) {
                w &= 0xFFFFFF;
            }
            std::vector<uint8_t> want = vid::ToYuv(picture, c.width, c.height, bt709);
            // Rows padded as an encoder's frame is, the padding checked untouched.
            const int pad = 3, luma = c.width + pad, chroma = c.width / 2 + pad;
            const size_t lumaBytes = static_cast<size_t>(luma) * c.height,
                         chromaBytes = static_cast<size_t>(chroma) * c.height / 2;
            std::vector<uint8_t> got(lumaBytes + 2 * chromaBytes, 0xEE);
            uint8_t* const planes[3] = {got.data(), got.data() + lumaBytes,
                                        got.data() + lumaBytes + chromaBytes};
            const int strides[3] = {luma, chroma, chroma};
            ASSERT_TRUE(shot::ToYuv420(l, bt709, planes, strides, c.threads));
            std::vector<uint8_t> packed;
            for (int p = 0; p < 3; p++) {
                int w = p ? c.width / 2 : c.width, h = p ? c.height / 2 : c.height;
                for (int y = 0; y < h; y++) {
                    const uint8_t* row = planes[p] + static_cast<size_t>(y) * strides[p];
                    packed.insert(packed.end(), row, row + w);
                    for (int k = w; k < strides[p]; k++) {
                        ASSERT_EQ(row[k], 0xEE) << "padding written, scale " << c.scale;
                    }
                }
            }
            ASSERT_EQ(packed.size(), want.size());
            size_t first = 0;
            while (first < want.size() && packed[first] == want[first]) {
                first++;
            }
            EXPECT_EQ(first, want.size())
                << "scale " << c.scale << " at (" << c.x << ", " << c.y << ") in " << c.width
                << " x " << c.height << ", " << c.threads << " threads, bt709 " << bt709
                << ": first difference at byte " << first;
        }
    }
    // The definition's fixed points: white and black in both matrices.
    for (bool bt709 : {false, true}) {
        std::vector<uint8_t> w = vid::ToYuv({0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 2, 2, bt709);
        std::vector<uint8_t> b = vid::ToYuv({0, 0, 0, 0}, 2, 2, bt709);
        EXPECT_EQ(w, (std::vector<uint8_t>{235, 235, 235, 235, 128, 128}));
        EXPECT_EQ(b, (std::vector<uint8_t>{16, 16, 16, 16, 128, 128}));
    }
}

} // namespace
