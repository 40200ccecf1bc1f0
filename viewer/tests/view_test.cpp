// The viewer's arithmetic: the scene clock, the frame-rate measurement and the
// window geometry.
#include "view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t FakeNow = 0;
uint32_t FakeClock() {
    return FakeNow;
}

struct FpsFixture : ::testing::Test {
    void SetUp() override {
        VIEW_Clock = FakeClock;
        VIEW_ShowFps = 0;
        VIEW_Fps = 0.0f;
        FakeNow = 5000;
        VIEW_FpsStart();
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) {
            VIEW_FpsFrame();
        }
    }
    std::string Text() {
        char text[32];
        VIEW_FpsText(text, sizeof text);
        return text;
    }
};

TEST(SceneTime, FormsSecondsFromMillisecondsLikeTheWindowsProgram) {
    struct Case {
        uint32_t now, start;
        float want;
    } cases[] = {
        {1000, 1000, 0.0f},
        {1001, 1000, 0.001f},
        {7400, 1000, 6.4f},                 // one rounding from the exact double: the pattern's 6.4
        {0x00000010u, 0xFFFFFFF0u, 0.032f}, // the millisecond counter wrapped
        {0xFFFFFFFFu, 0u, static_cast<float>(4294967295.0 / 1000.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VIEW_SceneTime(c.now, c.start), c.want) << c.now << " - " << c.start;
    }
}

TEST_F(FpsFixture, MeasuresWindowsOfMoreThanOneSecond) {
    struct Case {
        int frames;
        uint32_t ms;
        const char* text;
    } cases[] = {
        {120, 1002, "119.8 fps"},
        {5, 1001, "5.0 fps"},
        {1, 1500, "0.7 fps"},
        {60, 1001, "59.9 fps"},
    };
    VIEW_ToggleFps();
    for (const Case& c : cases) {
        VIEW_FpsStart();
        Frames(c.frames - 1);
        FakeNow += c.ms;
        Frames(1);
        EXPECT_EQ(Text(), c.text) << c.frames << " frames in " << c.ms << " ms";
        EXPECT_EQ(VIEW_FrameCount, 0);
        EXPECT_EQ(VIEW_FpsTick, FakeNow);
    }
}

TEST_F(FpsFixture, ReadsZeroUntilAWindowHasLastedMoreThan1000ms) {
    VIEW_ToggleFps();
    EXPECT_EQ(Text(), "0.0 fps");
    FakeNow += 1000; // exactly a second is not enough
    Frames(30);
    EXPECT_EQ(Text(), "0.0 fps");
    EXPECT_EQ(VIEW_FrameCount, 30);
    FakeNow += 1;
    Frames(1);
    EXPECT_EQ(Text(), "31.0 fps"); // 31 frames in 1001 ms
}

TEST_F(FpsFixture, CountsWhileOffAndAveragesOverTheWholeGapWhenSwitchedOn) {
    Frames(100);
    FakeNow += 4001;
    EXPECT_EQ(VIEW_Fps, 0.0f); // no measurement while off
    EXPECT_EQ(VIEW_FpsTick, 5000u);
    VIEW_ToggleFps();
    Frames(1);
    EXPECT_EQ(Text(), "25.2 fps"); // 101 frames over 4001 ms
    VIEW_ToggleFps();
    EXPECT_EQ(VIEW_ShowFps, 0);
}

TEST_F(FpsFixture, SurvivesAClockWrapAndAHugeCount) {
    VIEW_ToggleFps();
    FakeNow = 0xFFFFFF00u;
    VIEW_FpsStart();
    // The window's end lies past the wrap: no measurement before it...
    FakeNow += 1000;
    Frames(10);
    EXPECT_EQ(VIEW_FrameCount, 10);
    EXPECT_EQ(Text(), "0.0 fps");
    // ...and the right one after it.
    FakeNow += 1;
    Frames(1);
    EXPECT_EQ(Text(), "11.0 fps"); // 11 frames in 1001 ms
    // Days with the overlay off: the product no longer fits 32 bits.
    VIEW_ShowFps = 0;
    VIEW_FrameCount = 2147483000;
    FakeNow += 100000;
    VIEW_ToggleFps();
    Frames(1);
    EXPECT_GT(VIEW_Fps, 2.1e7f);
}

TEST(Fit, ScalesByWholeFactorsAndLetterboxes) {
    struct Case {
        int w, h, scale;
        VIEW_Rect rect;
    } cases[] = {
        {640, 480, 1, {0, 0, 640, 480}},
        {1920, 1080, 2, {320, 60, 1280, 960}},
        {1280, 1024, 2, {0, 32, 1280, 960}},
        {2560, 1440, 3, {320, 0, 1920, 1440}},
        {1366, 768, 1, {363, 144, 640, 480}},
        {320, 480, 1, {0, 120, 320, 240}}, // smaller than the scene: shrunk, aspect kept
        {640, 240, 1, {160, 0, 320, 240}},
        {0, 0, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        VIEW_Rect r = VIEW_FitRect(c.w, c.h);
        EXPECT_EQ(VIEW_ScaleFor(c.w, c.h), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(r.x, c.rect.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.rect.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.rect.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.rect.h) << c.w << "x" << c.h;
    }
}

} // namespace
