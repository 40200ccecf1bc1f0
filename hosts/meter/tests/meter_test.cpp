// The scene clock and the frame-rate measurement, on a clock of the test's own.
#include "hosts/meter/meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gfx.h"
#include "scene/regions.h"

namespace {

struct Meter : ::testing::Test {
    uint32_t now = 5000;
    void SetUp() override {
        METER_ShowFps = 0;
        METER_Fps = 0.0f;
        METER_Start(now);
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) {
            METER_Frame(now);
        }
    }
    std::string Text() {
        char text[32];
        METER_Text(text, sizeof text);
        return text;
    }
};

TEST(SceneTime, FormsSecondsFromMillisecondsLikeTheWindowsProgram) {
    struct Case {
        uint32_t now, start;
        float want;
    } cases[] = {
        {0, 0, 0.0f},
        {1, 0, 0.001f},
        {100, 0, 0.1f},
        {3200, 0, 3.2f},
        {6400, 0, 6.4f},
        {1000, 1000, 0.0f},
        {1001, 1000, 0.001f},
        {7400, 1000, 6.4f},                 // one rounding from the exact double: the pattern's 6.4
        {0x00000010u, 0xFFFFFFF0u, 0.032f}, // the millisecond counter wrapped
        // The largest elapsed time the unsigned difference can hold.
        {0xFFFFFFFFu, 0u, static_cast<float>(4294967295.0 / 1000.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(METER_SceneTime(c.now, c.start), c.want) << c.now << " - " << c.start;
    }
    EXPECT_EQ(METER_SceneTime(0xFFFFFFFFu, 0u), 4294967.295f);
}

TEST_F(Meter, MeasuresWindowsOfMoreThanOneSecond) {
    struct Case {
        int frames;
        uint32_t ms;
        const char* text;
    } cases[] = {
        {120, 1002, "119.8 fps"}, {5, 1001, "5.0 fps"},      {1, 1500, "0.7 fps"},
        {60, 1001, "59.9 fps"},   {1000, 1001, "999.0 fps"},
    };
    METER_Toggle();
    for (const Case& c : cases) {
        METER_Start(now);
        Frames(c.frames - 1);
        now += c.ms;
        Frames(1);
        EXPECT_EQ(Text(), c.text) << c.frames << " frames in " << c.ms << " ms";
        EXPECT_EQ(METER_FrameCount, 0);
        EXPECT_EQ(METER_FpsTick, now);
        // Inside the window the measurement opened: counted, not measured.
        now += 500;
        Frames(1);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(METER_FrameCount, 1);
    }
}

TEST_F(Meter, ReadsZeroUntilAWindowHasLastedMoreThan1000ms) {
    METER_Toggle();
    EXPECT_EQ(Text(), "0.0 fps");
    now += 1000; // exactly a second is not enough
    Frames(30);
    EXPECT_EQ(Text(), "0.0 fps");
    EXPECT_EQ(METER_FrameCount, 30);
    EXPECT_EQ(METER_FpsTick, 5000u);
    now += 1;
    Frames(1);
    EXPECT_EQ(Text(), "31.0 fps"); // 31 frames in 1001 ms
}

TEST_F(Meter, CountsWhileOffAndAveragesOverTheWholeGapWhenSwitchedOn) {
    Frames(100);
    now += 4001;
    EXPECT_EQ(METER_FrameCount, 100);
    EXPECT_EQ(METER_Fps, 0.0f); // no measurement while off
    EXPECT_EQ(METER_FpsTick, 5000u);
    METER_Toggle();
    Frames(1);
    EXPECT_EQ(Text(), "25.2 fps"); // 101 frames over 4001 ms
    METER_Toggle();
    EXPECT_EQ(METER_ShowFps, 0);
}

TEST_F(Meter, SurvivesAClockWrapAndAHugeCount) {
    METER_Toggle();
    now = 0xFFFFFF00u;
    METER_Start(now);
    // The window's end lies past the wrap: no measurement before it...
    now += 1000;
    Frames(10);
    EXPECT_EQ(METER_FrameCount, 10);
    EXPECT_EQ(Text(), "0.0 fps");
    // ...and the right one after it.
    now += 1;
    Frames(1);
    EXPECT_EQ(Text(), "11.0 fps"); // 11 frames in 1001 ms
    // Days with the overlay off: the product no longer fits 32 bits.
    METER_ShowFps = 0;
    METER_FrameCount = 2147483000;
    now += 100000;
    METER_Toggle();
    Frames(1);
    EXPECT_GT(METER_Fps, 2.1e7f);
    // The count stops at the top instead of overflowing.
    METER_ShowFps = 0;
    METER_FrameCount = INT32_MAX;
    Frames(1);
    EXPECT_EQ(METER_FrameCount, INT32_MAX);
}

// The overlay on a canvas whose rows are wider than the scene, as a texture
// with padding at the end of each row is. Read back glyph by glyph against the
// font's bitmaps: white where a glyph's bit is set, untouched everywhere else,
// all of it inside the corner the hosts' picture checks leave out.
TEST_F(Meter, DrawsTheTextInWhiteAtTheTopLeftOnlyWhileOn) {
    const int32_t pitch = SCR_Width + 24;
    const size_t pixels = size_t(pitch) * SCR_Height;
    const uint32_t ground = 0xFF607080;
    std::vector<uint32_t> canvas(pixels, ground);
    METER_Draw(canvas.data(), pitch, SCR_Height);
    EXPECT_EQ(canvas, std::vector<uint32_t>(pixels, ground)) << "drawn while off";

    METER_Toggle();
    for (float fps : {119.76f, 99999.9f}) {
        METER_Fps = fps;
        std::fill(canvas.begin(), canvas.end(), ground);
        METER_Draw(canvas.data(), pitch, SCR_Height);
        const std::string text = Text();
        size_t ink = 0;
        for (int32_t y = 0; y < SCR_Height; y++) {
            for (int32_t x = 0; x < pitch; x++) {
                size_t cell = size_t(x / 8);
                bool set = y < 16 && cell < text.size() &&
                           (Font8x16[uint8_t(text[cell]) * 16 + y] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(canvas[size_t(y) * pitch + x], set ? 0xFFFFFFFFu : ground)
                    << "'" << text << "' at (" << x << ", " << y << ")";
                if (set) {
                    ink++;
                    ASSERT_LT(x, KVX_OverlayCorner.x + KVX_OverlayCorner.w);
                    ASSERT_LT(y, KVX_OverlayCorner.y + KVX_OverlayCorner.h);
                }
            }
        }
        EXPECT_GT(ink, 8 * text.size()) << text;
    }
}

} // namespace
