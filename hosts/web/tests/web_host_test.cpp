// The web host's own part: the frame the page shows, with the scene clock and the
// overlay of hosts/meter/ (tested there) wired to the page's clock, and its RGBA picture.
#include "hosts/web/web.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gfx.h"
#include "hosts/meter/meter.h"
#include "scene/parts.h"

namespace {

const size_t kPixels = size_t(SCR_Width) * SCR_Height;

class WebHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(WEB_Init(WEB_HOST_WIN, 0), 1); }
    void SetUp() override {
        METER_ShowFps = 0;
        METER_Fps = 0.0f;
        METER_Start(0);
    }
};

std::vector<uint8_t> Rgba(const std::vector<uint32_t>& canvas) {
    std::vector<uint8_t> rgba(canvas.size() * 4);
    WEB_ToRgba(canvas.data(), rgba.data(), uint32_t(canvas.size()));
    return rgba;
}

TEST_F(WebHost, FrameIsTheSceneWithTheOverlayInRgba) {
    std::vector<uint32_t> scene(kPixels, 0);
    KVX_Render(scene.data(), METER_SceneTime(2500, 0));
    std::vector<uint8_t> expected(kPixels * 4);
    WEB_ToRgba(scene.data(), expected.data(), kPixels);

    WEB_Frame(2500, 10);
    EXPECT_EQ(0, std::memcmp(WEB_Pixels(), expected.data(), expected.size()));

    WEB_ToggleFps();
    WEB_Frame(2500, 20);
    GFX_Text("0.0 fps", scene.data(), 0, 0, SCR_Width, SCR_Height, 0xFFFFFFFF);
    WEB_ToRgba(scene.data(), expected.data(), kPixels);
    EXPECT_EQ(0, std::memcmp(WEB_Pixels(), expected.data(), expected.size()));

    WEB_Still(2.5, 30);
    EXPECT_EQ(0, std::memcmp(WEB_Pixels(), expected.data(), expected.size()));
}

// The measuring window runs on the page's clock (tickMs), not on the scene's.
TEST_F(WebHost, FrameMeasuresOnThePageClock) {
    WEB_ToggleFps();
    EXPECT_EQ(METER_ShowFps, 1);
    WEB_Frame(2500, 500);
    WEB_Frame(2500, 1001);
    std::vector<uint32_t> scene(kPixels, 0);
    KVX_Render(scene.data(), 2.5f);
    GFX_Text("2.0 fps", scene.data(), 0, 0, SCR_Width, SCR_Height, 0xFFFFFFFF);
    EXPECT_EQ(0, std::memcmp(WEB_Pixels(), Rgba(scene).data(), kPixels * 4));
    WEB_ToggleFps();
    EXPECT_EQ(METER_ShowFps, 0);
}

// The still is painted once: toggling the overlay puts it on a copy, so that a still
// inside a cycle's first 0.1 s (where every render draws new rows) keeps its rows.
TEST_F(WebHost, TogglingTheOverlayKeepsTheStill) {
    for (double t : {0.05, 6.45, 3.2}) {
        WEB_Still(t, 0);
        std::vector<uint32_t> still(WEB_Canvas, WEB_Canvas + kPixels);
        WEB_ToggleFps();
        WEB_Still(t, 10);
        const size_t below = size_t(200) * SCR_Width; // the overlay stays in the panel
        EXPECT_TRUE(std::equal(still.begin() + below, still.end(), WEB_Canvas + below)) << t;
        WEB_ToggleFps();
        WEB_Still(t, 20);
        EXPECT_TRUE(std::equal(still.begin(), still.end(), WEB_Canvas)) << t;
        EXPECT_EQ(0, std::memcmp(WEB_Pixels(), Rgba(still).data(), kPixels * 4)) << t;
    }
}

// What the page uploads: the band from the first row that differs from what it was
// handed last to the last such row, nothing when no row differs, every row at once
// when the first and the last differ.
TEST_F(WebHost, ChangedRowsAreTheBandThatDiffersFromTheLastHanded) {
    auto band = [](uint32_t top, uint32_t bottom) { return top | bottom << 16; };
    WEB_Frame(2500, 2500);
    WEB_ChangedRows(); // what the page has from here on
    uint32_t* c = WEB_Canvas;
    struct Case {
        std::vector<std::pair<int, int>> pixels; // (x, y) changed before the call
        uint32_t want;
    };
    const Case cases[] = {
        {{}, band(SCR_Height, SCR_Height)},
        {{{5, 100}}, band(100, 101)},
        {{{5, 100}, {SCR_Width - 1, 300}}, band(100, 301)},
        {{{0, 0}, {SCR_Width - 1, SCR_Height - 1}}, band(0, SCR_Height)},
        {{}, band(SCR_Height, SCR_Height)},
    };
    for (const Case& k : cases) {
        for (auto [x, y] : k.pixels) {
            c[y * SCR_Width + x] ^= 0x00010101u;
        }
        EXPECT_EQ(WEB_ChangedRows(), k.want) << k.pixels.size() << " pixels changed";
    }
    // A whole frame later: a band that holds every changed row.
    std::vector<uint32_t> before(c, c + kPixels);
    WEB_Frame(2517, 2517);
    uint32_t got = WEB_ChangedRows();
    uint32_t top = got & 0xFFFF, bottom = got >> 16;
    for (uint32_t y = 0; y < uint32_t(SCR_Height); y++) {
        bool same = std::memcmp(&before[y * SCR_Width], c + y * SCR_Width, SCR_Width * 4) == 0;
        if (!same) {
            EXPECT_TRUE(y >= top && y < bottom) << "row " << y << " changed outside the band";
        }
    }
    EXPECT_LT(top, bottom);
}

TEST_F(WebHost, RgbaSwapsRedAndBlueAndMakesEveryPixelOpaque) {
    const uint32_t src[] = {0x00000000, 0xFF000000, 0x12345678, 0xFFFFFFC0, 0x00607080};
    const uint8_t want[] = {0,    0,    0,    0xFF, 0,    0,    0,    0xFF, 0x34, 0x56,
                            0x78, 0xFF, 0xFF, 0xFF, 0xC0, 0xFF, 0x60, 0x70, 0x80, 0xFF};
    uint8_t got[sizeof want];
    WEB_ToRgba(src, got, 5);
    EXPECT_EQ(0, std::memcmp(got, want, sizeof want));
}

} // namespace
