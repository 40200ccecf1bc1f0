// tracksaver.scr on the stand-in layer: its command line, what ends the full
// screen, the preview's pictures and its end, and the boxes. Under Wine
// (wine_e2e.sh --saver) the preview's window is checked, not its pixels.
#include "fixture.h"

#include <string>

namespace {

int RunSaver(const char* cmdLine) {
    return WinMain(WINSTUB_Instance(), nullptr, (LPSTR)cmdLine, SW_SHOWNORMAL);
}

class Saver : public Trackscr {
  protected:
    void SetUp() override {
        Trackscr::SetUp();
        SAVER_Reset();
    }
};

LPARAM At(int x, int y) {
    return (LPARAM)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
}

TEST(SaverCommandLine, TakesTheFormsWindowsPassesAndRefusesTheRest) {
    struct Case {
        const char* line;
        int mode;
        uintptr_t window;
    };
    const Case cases[] = {
        {"", SAVER_Settings, 0},
        {"  ", SAVER_Settings, 0},
        {"/s", SAVER_Full, 0},
        {"-s", SAVER_Full, 0},
        {"/S", SAVER_Full, 0},
        {" /s ", SAVER_Full, 0},
        {"/p 1234", SAVER_Preview, 1234},
        {"/p:1234", SAVER_Preview, 1234},
        {"-P\t 66", SAVER_Preview, 66},
        {"/c", SAVER_Settings, 0},
        {"/c:1234", SAVER_Settings, 1234},
        {"/C 99", SAVER_Settings, 99},
        // A preview needs its window; nothing may follow.
        {"/p", SAVER_Bad, 0},
        {"/p:", SAVER_Bad, 0},
        {"/p x", SAVER_Bad, 0},
        {"/p 12 13", SAVER_Bad, 0},
        {"/p 99999999999999999999999", SAVER_Bad, 0},
        {"/px", SAVER_Bad, 0},
        {"/sx", SAVER_Bad, 0},
        {"/s 12", SAVER_Bad, 0},
        {"s", SAVER_Bad, 0},
        {"/", SAVER_Bad, 0},
        {"/a", SAVER_Bad, 0},
    };
    for (const Case& c : cases) {
        HWND window = (HWND)(uintptr_t)0xdead;
        EXPECT_EQ(SAVER_Parse(c.line, &window), c.mode) << '"' << c.line << '"';
        if (c.mode != SAVER_Bad) {
            EXPECT_EQ((uintptr_t)window, c.window) << '"' << c.line << '"';
        }
    }
}

TEST_F(Saver, FullScreenRunsTrackscrsShellAndPresenter) {
    FAKE.onRender = [](int n) {
        if (n == 3) {
            WINSTUB_Key('A');
        }
    };
    ASSERT_EQ(RunSaver("/s"), 0);
    EXPECT_EQ(WINSTUB_Calls("SetCooperativeLevel"),
              std::vector<std::string>{"SetCooperativeLevel(hwnd, 0x51)"});
    EXPECT_EQ(WINSTUB_Calls("SetDisplayMode"),
              std::vector<std::string>{"SetDisplayMode(640, 480, 32, 0, 0x0)"});
    EXPECT_EQ(WINSTUB.flips, 3);
    EXPECT_EQ(FAKE.dones, 1);
    EXPECT_TRUE(WINSTUB.boxes.empty());
}

// Any key (Space too: there is no overlay to show), any button ends it.
TEST_F(Saver, AKeyOrAClickEndsTheFullScreen) {
    const UINT messages[] = {WM_KEYDOWN, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN,
                             WM_MBUTTONDOWN};
    for (UINT message : messages) {
        ResetProgram();
        FAKE.onRender = [message](int n) {
            if (n == 2) {
                WINSTUB_Post(message, message == WM_KEYDOWN ? VK_SPACE : 0, At(5, 5));
            }
        };
        EXPECT_EQ(RunSaver("/s"), 0) << std::hex << message;
        EXPECT_EQ(FAKE.times.size(), 2u) << std::hex << message;
        EXPECT_EQ(DDRAW_ShowFps, 0);
        EXPECT_EQ(WINSTUB.violations, std::vector<std::string>{}) << std::hex << message;
    }
}

// The window's own appearance under the pointer sends a first move, and a
// pointer at rest jitters by a pixel or so: neither ends it; a real move does.
TEST_F(Saver, OnlyARealMouseMoveEndsTheFullScreen) {
    FAKE.onRender = [](int n) {
        if (n == 2) {
            WINSTUB_Post(WM_MOUSEMOVE, 0, At(300, 200));
        } else if (n == 3) {
            WINSTUB_Post(WM_MOUSEMOVE, 0, At(304, 196));
        } else if (n == 4) {
            WINSTUB_Post(WM_MOUSEMOVE, 0, At(296, 204));
        } else if (n == 6) {
            WINSTUB_Post(WM_MOUSEMOVE, 0, At(300, 190));
        }
    };
    ASSERT_EQ(RunSaver("/s"), 0);
    EXPECT_EQ(FAKE.times.size(), 6u);
    EXPECT_EQ(WINSTUB_Calls("PostMessageA"),
              std::vector<std::string>{"PostMessageA(hwnd, 0x0010, 0x0, 0x0)"});
}

// Negative client coordinates (a second screen to the left) are moves too.
TEST_F(Saver, AMoveFromNegativeCoordinatesIsMeasuredSigned) {
    HWND w = WINSTUB_Window();
    SAVER_WndProc(w, WM_MOUSEMOVE, 0, At(-3, -2));
    SAVER_WndProc(w, WM_MOUSEMOVE, 0, At(1, 2));
    EXPECT_TRUE(WINSTUB_Calls("PostMessageA").empty());
    SAVER_WndProc(w, WM_MOUSEMOVE, 0, At(-40, -2));
    EXPECT_EQ(WINSTUB_Calls("PostMessageA").size(), 1u);
}

// What the fake scene paints into frame n (its last row stays as allocated: zeros).
std::vector<uint32_t> FakeFrame(uint32_t n) {
    std::vector<uint32_t> words(640u * 480u, 0);
    for (uint32_t i = 0; i < 640u * 479u; i++) {
        words[i] = (n << 24) ^ (i * 2654435761u);
    }
    return words;
}

std::string PreviewLine() {
    return "/p " + std::to_string((uintptr_t)WINSTUB_OtherWindow());
}

// Each tick renders the scene at the clock's time and repaints; each paint
// hands the whole canvas to GDI, scaled into the window's whole client area
// with whole scene pixels, top row first.
TEST_F(Saver, PreviewPaintsTheSceneIntoTheGivenWindowUntilItGoes) {
    WINSTUB.otherWidth = 152;
    WINSTUB.otherHeight = 112;
    FAKE.onRender = [](int n) {
        if (n == 4) {
            WINSTUB_DestroyOther(0);
        }
    };
    ASSERT_EQ(RunSaver(PreviewLine().c_str()), 0);

    EXPECT_EQ(WINSTUB_Calls("CreateWindowExA"),
              std::vector<std::string>{"CreateWindowExA(0x0, \"tracksaverpreview\", "
                                       "\"tracksaver\", 0x50000000, 0, 0, 152, 112, set, 0, "
                                       "program, 0)"});
    EXPECT_EQ(FAKE.times, (std::vector<float>{0.0f, 0.033f, 0.066f, 0.099f}));
    // The window comes up with the first frame; the fourth is rendered as it goes.
    ASSERT_EQ(WINSTUB.stretches.size(), 3u);
    for (size_t i = 0; i < WINSTUB.stretches.size(); i++) {
        const WINSTUB_State::Stretch& s = WINSTUB.stretches[i];
        EXPECT_EQ(std::vector<int>({s.xDest, s.yDest, s.destWidth, s.destHeight, s.xSrc, s.ySrc,
                                    s.srcWidth, s.srcHeight}),
                  std::vector<int>({0, 0, 152, 112, 0, 0, 640, 480}));
        EXPECT_EQ(s.header.biWidth, 640);
        EXPECT_EQ(s.header.biHeight, -480);
        EXPECT_EQ(s.header.biBitCount, 32);
        EXPECT_EQ(s.header.biCompression, (DWORD)BI_RGB);
        EXPECT_EQ(s.usage, (UINT)DIB_RGB_COLORS);
        EXPECT_EQ(s.rop, (DWORD)SRCCOPY);
        EXPECT_EQ(s.mode, COLORONCOLOR);
        EXPECT_TRUE(s.bits == FakeFrame((uint32_t)i + 1)) << "paint " << i;
    }
    EXPECT_EQ(FAKE.dones, 1);
    EXPECT_EQ(WINSTUB.timerElapse, 0u) << "the timer is left running";
    EXPECT_TRUE(WINSTUB.boxes.empty());
}

// A parent whose program ended without destroying its children: the next tick notices.
TEST_F(Saver, PreviewEndsWhenItsWindowIsOrphaned) {
    WINSTUB.otherWidth = 100;
    WINSTUB.otherHeight = 75;
    FAKE.onRender = [](int n) {
        if (n == 2) {
            WINSTUB_DestroyOther(1);
        }
    };
    ASSERT_EQ(RunSaver(PreviewLine().c_str()), 0);
    EXPECT_EQ(FAKE.times.size(), 2u);
    EXPECT_EQ(WINSTUB_Count("DestroyWindow"), 1);
    EXPECT_EQ(WINSTUB.timerElapse, 0u);
}

TEST_F(Saver, SettingsSayThereIsNothingToSetAndBadLinesAreRefused) {
    struct Case {
        const char* line;
        int status;
        const char* text;
        UINT style;
    };
    const Case cases[] = {
        {"", 0, "This screensaver has no settings: there is nothing to set.", MB_ICONINFORMATION},
        {"/c", 0, "This screensaver has no settings: there is nothing to set.", MB_ICONINFORMATION},
        {"/c:4242", 0, "This screensaver has no settings: there is nothing to set.",
         MB_ICONINFORMATION},
        {"/x", 2,
         "Unknown command line. tracksaver.scr takes /s (full screen), /p HWND (preview) or /c "
         "(settings).",
         MB_ICONWARNING},
        {"/p 4242", 2, "/p wants the number of an existing window", MB_ICONWARNING},
    };
    for (const Case& c : cases) {
        ResetProgram();
        EXPECT_EQ(RunSaver(c.line), c.status) << c.line;
        ASSERT_EQ(WINSTUB.boxes.size(), 1u) << c.line;
        EXPECT_EQ(WINSTUB.boxes[0].owner, nullptr);
        EXPECT_EQ(WINSTUB.boxes[0].text, c.text);
        EXPECT_EQ(WINSTUB.boxes[0].caption, "tracksaver");
        EXPECT_EQ(WINSTUB.boxes[0].style, c.style);
        // Neither a window nor the display is touched.
        EXPECT_EQ(WINSTUB_Count("CreateWindowExA"), 0) << c.line;
        EXPECT_EQ(WINSTUB_Count("DirectDrawCreateEx"), 0) << c.line;
    }
}

} // namespace
