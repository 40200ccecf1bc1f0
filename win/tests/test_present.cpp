// The presenter: the copy into the back buffer, the flip and the overlay.
#include "fixture.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr int kRowBytes = 640 * 4;

class Presenter : public Trackscr {
  protected:
    void SetUp() override { Open(kRowBytes); }

    // A fresh program whose back buffer reports `pitch`, presenter opened.
    void Open(LONG pitch) {
        ResetProgram();
        WINSTUB.backPitch = pitch;
        WINSTUB.tickCount = 10000;
        ASSERT_EQ(DDRAW_Init(640, 480, 32, WINSTUB_Window()), 1);
        WIN_Canvas = (uint32_t*)malloc(WINSTUB_CanvasBytes);
        for (uint32_t i = 0; i < 640u * 480u; i++) {
            WIN_Canvas[i] = 0xFF000000u | (i * 2654435761u >> 8);
        }
        WINSTUB.calls.clear();
        WINSTUB.failable.clear();
        WINSTUB.failed.clear();
    }

    // The calls of one frame, as the shell makes them.
    void Frame() {
        if (DDRAW_Present()) {
            DDRAW_Flip();
        }
    }

    static bool HoldsCanvas(const std::vector<uint8_t>& surface) {
        for (int y = 0; y < 480; y++) {
            if (memcmp(&surface[(size_t)y * WINSTUB.backPitch], WIN_Canvas + (size_t)y * 640,
                       kRowBytes) != 0) {
                return false;
            }
        }
        return true;
    }
    bool BackHoldsCanvas() const { return HoldsCanvas(WINSTUB.backMemory); }
    bool FrontHoldsCanvas() const { return HoldsCanvas(WINSTUB.frontMemory); }

    bool BackUntouched() const {
        for (uint8_t b : WINSTUB.backMemory) {
            if (b != 0xCD) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(Presenter, CopiesEveryRowAtTheSurfacesPitchAndLeavesThePaddingAlone) {
    for (LONG pitch : {kRowBytes, kRowBytes + 4, kRowBytes + 256, 4096}) {
        SCOPED_TRACE(pitch);
        Open(pitch);
        DDRAW_Present();
        EXPECT_TRUE(BackHoldsCanvas());
        for (int y = 0; y < 480; y++) {
            for (LONG x = kRowBytes; x < pitch; x++) {
                ASSERT_EQ(WINSTUB.backMemory[(size_t)y * pitch + x], 0xCD) << y << "," << x;
            }
        }
        // One lock per frame, on the whole back buffer, without waiting.
        EXPECT_EQ(WINSTUB_Calls("Lock"),
                  std::vector<std::string>{"Lock(back, 0, size=ok, 0x0, 0)"});
        EXPECT_EQ(WINSTUB_Calls("Unlock"), std::vector<std::string>{"Unlock(back, 0)"});
        EXPECT_EQ(DDRAW_GetPitch(), 0) << "no lock holds after the present";
    }
}

TEST_F(Presenter, AFailedLockSkipsTheCopyAndTheFlip) {
    WINSTUB.faults.push_back({"Lock", 1, DDERR_WASSTILLDRAWING, 1});
    EXPECT_EQ(DDRAW_Present(), 0);
    EXPECT_TRUE(BackUntouched());
    EXPECT_EQ(WINSTUB_Count("Unlock"), 0);
    EXPECT_EQ(WINSTUB_Count("Restore"), 0);
    // The next frame is copied normally, at the pitch of its own lock.
    EXPECT_EQ(DDRAW_Present(), 1);
    EXPECT_TRUE(BackHoldsCanvas());
}

TEST_F(Presenter, SkipsALockWhosePitchOrAddressCannotHoldTheFrame) {
    struct Case {
        const char* what;
        LONG pitch;
        int nullSurface;
    };
    const Case cases[] = {
        {"pitch one pixel short", kRowBytes - 4, 0},
        {"pitch zero", 0, 0},
        {"negative pitch", -kRowBytes, 0},
        {"no address", kRowBytes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(kRowBytes);
        WINSTUB.backPitch = c.pitch;
        WINSTUB.lockNullSurface = c.nullSurface;
        EXPECT_EQ(DDRAW_Present(), 0);
        EXPECT_TRUE(BackUntouched());
        EXPECT_EQ(WINSTUB_Count("Lock"), 1);
        EXPECT_EQ(WINSTUB_Count("Unlock"), 1);
    }
}

TEST_F(Presenter, LostSurfacesAreRestoredAndTheNextFrameShows) {
    for (const char* where : {"Lock", "GetDC", "Flip"}) {
        SCOPED_TRACE(where);
        Open(kRowBytes);
        DDRAW_ShowFps = 1;
        WINSTUB_LoseSurfaces();
        WINSTUB.displayAway = 0; // switched away and back
        // Only the first call that meets the lost chain restores it.
        if (std::string(where) != "Lock") {
            WINSTUB.lost = 0;
            WINSTUB.faults.push_back({where, 1, DDERR_SURFACELOST, 1});
        }
        Frame();
        EXPECT_EQ(WINSTUB_Calls("Restore"), std::vector<std::string>{"Restore(primary)"});
        Frame();
        EXPECT_GE(WINSTUB.flips, 1);
        EXPECT_TRUE(FrontHoldsCanvas());
        EXPECT_EQ(WINSTUB_Count("Restore"), 1);
    }
}

TEST_F(Presenter, ARestoreThatFailsIsTriedAgainOnTheNextFrame) {
    // While the display still belongs to another program the restore fails;
    // the lock of each frame tries again, and nothing is flipped.
    WINSTUB_LoseSurfaces();
    for (int i = 0; i < 4; i++) {
        Frame();
    }
    EXPECT_EQ(WINSTUB_Count("Restore"), 4);
    EXPECT_EQ(WINSTUB.restores, 0);
    EXPECT_EQ(WINSTUB.flips, 0);
    WINSTUB.displayAway = 0;
    Frame(); // the lock restores; the chain holds no picture, so no flip
    EXPECT_EQ(WINSTUB_Count("Restore"), 5);
    EXPECT_EQ(WINSTUB.lost, 0);
    EXPECT_EQ(WINSTUB.flips, 0);
    Frame();
    EXPECT_TRUE(FrontHoldsCanvas());
    EXPECT_EQ(WINSTUB.flips, 1);
}

TEST_F(Presenter, FlipIsRetriedAtOnceOnlyWhileThePreviousFlipIsStillDrawing) {
    for (int n : {0, 1, 5}) {
        SCOPED_TRACE(n);
        Open(kRowBytes);
        WINSTUB.stillDrawing = n;
        DDRAW_Flip();
        EXPECT_EQ(WINSTUB_Calls("Flip"), std::vector<std::string>(n + 1, "Flip(primary, 0, 0x0)"));
        EXPECT_EQ(WINSTUB.flips, 1);
    }
    ResetProgram();
    SetUp();
    WINSTUB.faults.push_back({"Flip", 1, DDERR_GENERIC, 1});
    DDRAW_Flip();
    EXPECT_EQ(WINSTUB_Count("Flip"), 1) << "any other failure ends the retries";
    EXPECT_EQ(DDRAW_FrameCount, 1);
}

// Flips `count` frames with the overlay on: all but the last at `first` ms
// after the window opened, the last at `last` ms. Returns the last frame's text.
std::string OverlayAfter(int count, DWORD first, DWORD last) {
    DWORD origin = DDRAW_FpsTick;
    DDRAW_ShowFps = 1;
    for (int i = 1; i <= count; i++) {
        WINSTUB.tickCount = origin + (i < count ? first : last);
        DDRAW_Flip();
    }
    return WINSTUB.texts.empty() ? "" : WINSTUB.texts.back();
}

TEST_F(Presenter, OverlayReadsTheMeasuredRate) {
    struct Case {
        int flips;
        DWORD first, last;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 0, "0.0 fps"},          // before the first measurement
        {30, 10, 1000, "0.0 fps"},     // 1000 ms is not yet a window
        {120, 500, 1002, "119.8 fps"}, // 119.76...
        {5, 900, 1001, "5.0 fps"},     {1, 0, 1500, "0.7 fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Open(kRowBytes);
        EXPECT_EQ(OverlayAfter(c.flips, c.first, c.last), c.text);
    }
}

TEST_F(Presenter, OverlayDrawsWhiteTransparentTextAtTheTopLeftBeforeTheFlip) {
    DDRAW_ShowFps = 1;
    WINSTUB.tickCount += 1001;
    Frame();
    std::vector<std::string> frame;
    for (const std::string& c : WINSTUB.calls) {
        if (c.rfind("GetTickCount", 0) != 0) {
            frame.push_back(c);
        }
    }
    EXPECT_EQ(frame, (std::vector<std::string>{
                         "Lock(back, 0, size=ok, 0x0, 0)",
                         "Unlock(back, 0)",
                         "GetDC(back)",
                         "SetBkMode(dc, 1)",
                         "SetTextColor(dc, 0x00ffffff)",
                         "TextOutA(dc, 0, 0, \"1.0 fps\", 7)",
                         "ReleaseDC(back)",
                         "Flip(primary, 0, 0x0)",
                     }));
}

TEST_F(Presenter, FramesAreCountedWhileTheOverlayIsOff) {
    // Off for 99 frames over three seconds; the first frame with the overlay on
    // shows the mean since the window opened.
    for (int i = 0; i < 99; i++) {
        DDRAW_Flip();
    }
    EXPECT_EQ(WINSTUB_Count("GetDC"), 0);
    EXPECT_EQ(WINSTUB_Count("GetTickCount"), 0);
    EXPECT_EQ(OverlayAfter(1, 0, 3000), "33.3 fps");

    // Off and on again within the window: the previous value stays.
    DDRAW_ToggleFps();
    DDRAW_Flip();
    EXPECT_EQ(OverlayAfter(1, 0, 400), "33.3 fps");
}

TEST_F(Presenter, AFailedDeviceContextSkipsOnlyTheText) {
    DDRAW_ShowFps = 1;
    WINSTUB.tickCount += 2000;
    WINSTUB.faults.push_back({"GetDC", 1, DDERR_GENERIC, 1});
    Frame();
    EXPECT_EQ(WINSTUB_Count("TextOutA"), 0);
    EXPECT_EQ(WINSTUB_Count("ReleaseDC"), 0);
    EXPECT_EQ(WINSTUB_Count("Restore"), 0);
    EXPECT_EQ(DDRAW_Fps, 0.5f) << "the measurement has run";
    EXPECT_EQ(WINSTUB.flips, 1);
}

// --- The whole program on a chain that turns ----------------------------------------------

// The frame the display shows: the fake scene's frame number is the top byte of its first
// pixel (0xCD before the first flip, 0xCC after a restore).
int Shown() {
    return WINSTUB.frontMemory.empty() ? -1 : WINSTUB.frontMemory[3];
}

TEST_F(Trackscr, AfterASkippedCopyTheScreenKeepsTheLastFrame) {
    // A flip shows the back buffer and hands back the frame shown before: flipping after the
    // copy was skipped would bring back the frame before last.
    std::vector<int> shown; // before each frame, then at the end
    FAKE.onRender = [&shown](int n) {
        shown.push_back(Shown());
        if (n == 6) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    WINSTUB.faults.push_back({"Lock", 3, DDERR_WASSTILLDRAWING, 1});
    ASSERT_EQ(RunProgram(), 0);
    shown.push_back(Shown());
    EXPECT_EQ(shown, (std::vector<int>{0xCD, 1, 2, 2, 4, 5, 6}));
    EXPECT_EQ(WINSTUB.flips, 5);
}

TEST_F(Trackscr, ALongRunOfFailedRestoresShowsNothingAndThenTheCurrentFrame) {
    // Another program takes the display while this one stays active: for 300 frames every
    // restore fails. Each frame tries once, nothing is flipped, and once the display is back
    // the next frame is on the screen.
    FAKE.onRender = [](int n) {
        if (n == 5) {
            WINSTUB_LoseSurfaces();
        }
        if (n == 305) {
            WINSTUB.displayAway = 0;
        }
        if (n == 310) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    ASSERT_EQ(RunProgram(), 0);
    EXPECT_EQ(FAKE.times.size(), 310u);
    EXPECT_EQ(WINSTUB_Count("Restore"), 301); // frames 5 to 305
    EXPECT_EQ(WINSTUB.restores, 1);
    EXPECT_EQ(WINSTUB.flips, 4 + 5); // frames 1 to 4, and 306 to 310
    EXPECT_EQ(Shown(), 310 & 0xFF);
}

} // namespace
