// The web host's own arithmetic: the clock, the frame-rate measurement, the
// overlay and the RGBA picture the page shows.
#include "web/web.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gfx.h"
#include "scene/kvx.h"

namespace {

const size_t kPixels = size_t(SCR_Width) * SCR_Height;

class WebHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(WEB_Init(WEB_HOST_WIN, 0), 1); }
    void SetUp() override {
        WEB_ShowFps = 0;
        WEB_FrameCount = 0;
        WEB_FpsTick = 0;
        WEB_Fps = 0.0f;
    }
};

// What the overlay draws for the current rate, on a black canvas.
std::vector<uint32_t> OverlayPicture() {
    std::vector<uint32_t> canvas(kPixels, 0);
    WEB_DrawFps(canvas.data());
    return canvas;
}

std::vector<uint32_t> TextPicture(const char* text) {
    std::vector<uint32_t> canvas(kPixels, 0);
    GFX_Text(text, canvas.data(), 0, 0, SCR_Width, SCR_Height, 0xFFFFFFFF);
    return canvas;
}

TEST_F(WebHost, SceneTimeIsWholeMillisecondsRoundedOnceToSingle) {
    struct Case {
        uint32_t ms;
        float seconds;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1, 0.001f},
        {100, 0.1f},
        {3200, 3.2f},
        {6400, 6.4f},
        // The largest elapsed time the unsigned millisecond difference can hold.
        {4294967295u, 4294967.295f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WEB_SceneTime(c.ms), c.seconds) << c.ms << " ms";
    }
}

TEST_F(WebHost, MeasuresOverWindowsOfMoreThanOneSecond) {
    struct Case {
        uint32_t frames;
        uint32_t windowMs;
        const char* shown;
    };
    const Case cases[] = {
        {120, 1002, "119.8 fps"},  {5, 1001, "5.0 fps"},
        {1, 1500, "0.7 fps"},      {60, 1000, "0.0 fps"}, // exactly one second is not yet a window
        {1000, 1001, "999.0 fps"},
    };
    for (const Case& c : cases) {
        SetUp();
        WEB_ShowFps = 1;
        WEB_FpsTick = 5000;
        for (uint32_t i = 1; i < c.frames; i++) {
            WEB_CountFrame(5000 + 1);
        }
        WEB_CountFrame(5000 + c.windowMs);
        EXPECT_EQ(OverlayPicture(), TextPicture(c.shown)) << c.frames << " in " << c.windowMs;
    }
}

TEST_F(WebHost, MeasurementStartsANewWindow) {
    WEB_ShowFps = 1;
    WEB_CountFrame(1001);
    EXPECT_EQ(WEB_FrameCount, 0u);
    EXPECT_EQ(WEB_FpsTick, 1001u);
    EXPECT_FLOAT_EQ(WEB_Fps, 1000.0f / 1001.0f);
    WEB_CountFrame(1500); // inside the new window: counted, not measured
    EXPECT_EQ(WEB_FrameCount, 1u);
    EXPECT_FLOAT_EQ(WEB_Fps, 1000.0f / 1001.0f);
}

TEST_F(WebHost, ClockWrapStillGivesTheTrueWindow) {
    WEB_ShowFps = 1;
    WEB_FpsTick = 0xFFFFFF00u;
    WEB_CountFrame(0xFFFFFF00u + 500);
    WEB_CountFrame(0xFFFFFF00u + 1000);
    EXPECT_EQ(WEB_FrameCount, 2u) << "measured before a second had passed";
    WEB_CountFrame(0xFFFFFF00u + 1002); // wraps past zero
    EXPECT_EQ(OverlayPicture(), TextPicture("3.0 fps"));
}

TEST_F(WebHost, OverlayOffCountsButDoesNotMeasure) {
    for (int i = 0; i < 30; i++) {
        WEB_CountFrame(3000);
    }
    EXPECT_EQ(WEB_FrameCount, 30u);
    EXPECT_EQ(WEB_FpsTick, 0u);
    EXPECT_EQ(WEB_Fps, 0.0f);
    // Switched on later: the first value is the mean since the last measurement.
    WEB_ToggleFps();
    WEB_CountFrame(3000);
    EXPECT_EQ(OverlayPicture(), TextPicture("10.3 fps"));
    WEB_ToggleFps();
    EXPECT_EQ(WEB_ShowFps, 0);
}

TEST_F(WebHost, FrameIsTheSceneWithTheOverlayInRgba) {
    std::vector<uint32_t> scene(kPixels, 0);
    KVX_Render(scene.data(), WEB_SceneTime(2500));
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

TEST_F(WebHost, RgbaSwapsRedAndBlueAndMakesEveryPixelOpaque) {
    const uint32_t src[] = {0x00000000, 0xFF000000, 0x12345678, 0xFFFFFFC0, 0x00607080};
    const uint8_t want[] = {0,    0,    0,    0xFF, 0,    0,    0,    0xFF, 0x34, 0x56,
                            0x78, 0xFF, 0xFF, 0xFF, 0xC0, 0xFF, 0x60, 0x70, 0x80, 0xFF};
    uint8_t got[sizeof want];
    WEB_ToRgba(src, got, 5);
    EXPECT_EQ(0, std::memcmp(got, want, sizeof want));
}

} // namespace
