// The shell: start-up, the main loop, the clock and the window procedure.
#include "fixture.h"

#include <algorithm>

namespace {

// Presses Escape once `frame` frames have been drawn.
void EscapeAfter(int frame) {
    // The lambda copies `frame`, because it runs long after this function has returned. Frames
    // count from 1, and the key is posted while frame `frame` is being rendered: that frame is
    // still flipped, and the loop takes the key before it draws another.
    FAKE.onRender = [frame](int n) {
        if (n == frame) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
}

std::vector<std::string> Without(const std::vector<std::string>& calls, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        // rfind with position 0 can match only at the very start, so a call that merely contains
        // the prefix further on is kept.
        if (c.rfind(prefix, 0) != 0) {
            out.push_back(c);
        }
    }
    return out;
}

size_t IndexOf(const std::string& call, size_t from = 0) {
    for (size_t i = from; i < WINSTUB.calls.size(); i++) {
        if (WINSTUB.calls[i] == call) {
            return i;
        }
    }
    // SIZE_MAX also works as a later `from`: the loop is then skipped and SIZE_MAX comes back
    // again. A chain of searches therefore carries a missing call through to its last result,
    // where one bounds check finds it.
    return SIZE_MAX;
}

// The screensaver's command lines mean nothing to trackscr: it reads none.
TEST_F(Trackscr, IgnoresItsCommandLine) {
    std::vector<std::string> plain;
    for (const char* line : {"", "/c", "/p 1234", "/s"}) {
        ResetProgram();
        EscapeAfter(2);
        EXPECT_EQ(WinMain(WINSTUB_Instance(), nullptr, (LPSTR)line, SW_SHOWNORMAL), 0) << line;
        // The empty line has to stay first in the list: its call log is what the three other lines
        // are compared with.
        if (*line == 0) {
            plain = WINSTUB.calls;
        } else {
            EXPECT_EQ(WINSTUB.calls, plain) << line;
        }
    }
}

TEST_F(Trackscr, StartsUpWithTheWindowAndDisplayAsDescribed) {
    EscapeAfter(1);
    ASSERT_EQ(RunProgram(), 0);

    // The end of the range is exclusive, so + 2 keeps KVX_Init() and the one call after it, the
    // clock reading that fixes scene time zero. Time spent in KVX_Init is thus not counted as
    // scene time.
    std::vector<std::string> startup(WINSTUB.calls.begin(),
                                     WINSTUB.calls.begin() + IndexOf("KVX_Init()") + 2);
    // The order matters as much as the calls. The window takes the size of the desktop as it is
    // before the mode change (800 by 600 here), and the canvas is allocated before DirectDraw is
    // touched: 640 * 480 pixels * 4 bytes = 1228800.
    std::vector<std::string> expected = {
        "LoadCursorA(0, 32512)",
        "LoadIconA(program, 32512)",
        "RegisterClassA(style=0x3, proc=set, extra=0/0, instance=program, icon=0, cursor=arrow, "
        "brush=0, menu=0, name=\"cname\")",
        "GetSystemMetrics(0)",
        "GetSystemMetrics(1)",
        "CreateWindowExA(0x0, \"cname\", \"cname\", 0x80000000, 0, 0, 800, 600, 0, 0, program, 0)",
        "ShowWindow(hwnd, 1)",
        "UpdateWindow(hwnd)",
        "SetFocus(hwnd)",
        "malloc(1228800)",
        "DirectDrawCreateEx(0, IID_IDirectDraw7, 0)",
        "SetCooperativeLevel(hwnd, 0x51)",
        "SetDisplayMode(640, 480, 32, 0, 0x0)",
        "CreateSurface(size=ok, flags=0x21, caps=0x218, backbuffers=1, 0)",
        "GetAttachedSurface(primary, caps=0x4)",
        "GetTickCount() = 0",
        "KVX_Init()",
        "timeGetTime() = 0",
    };
    // Default processing runs whenever a message happens to be delivered between these steps, so
    // it is taken out before the start-up sequence is compared.
    EXPECT_EQ(Without(startup, "DefWindowProcA"), expected);
    EXPECT_EQ(WINSTUB.wndClass.lpfnWndProc, &WIN_WndProc);
    EXPECT_EQ(WIN_hWnd, WINSTUB_Window());
    EXPECT_EQ(WINSTUB.boxes.size(), 0u);
    EXPECT_EQ(FAKE.inits, 1);
    EXPECT_EQ(FAKE.dones, 1);
    // The canvas is cleared before the first frame and kept to the end: the
    // row the scene never paints shows black, not what the heap held.
    ASSERT_NE(WIN_Canvas, nullptr);
    // The front memory holds the canvas only after a flip, so without one the row check below
    // would prove nothing.
    ASSERT_EQ(WINSTUB.flips, 1);
    // Rows lie backPitch bytes apart, which need not be 640 * 4. The row's start is therefore
    // found by the pitch, and only its 2560 visible bytes are compared.
    const uint8_t* last = &WINSTUB.frontMemory[479 * WINSTUB.backPitch];
    EXPECT_EQ(std::vector<uint8_t>(last, last + 640 * 4), std::vector<uint8_t>(640 * 4, 0));
}

TEST_F(Trackscr, EscapeEndsTheProgramWithNoFurtherFrame) {
    EscapeAfter(3);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(FAKE.times.size(), 3u);
    EXPECT_EQ(WINSTUB.flips, 3);
    // Esc -> WM_CLOSE -> default processing destroys -> WM_DESTROY -> quit(0).
    size_t esc = IndexOf("DispatchMessageA(0x0100, 0x1b)");
    // Each search starts at the previous hit, so the five calls must appear in this order. If one
    // is missing, SIZE_MAX runs through the rest and the ASSERT_LT below stops the test before
    // `last` is used as an offset.
    size_t close = IndexOf("PostMessageA(hwnd, 0x0010, 0x0, 0x0)", esc);
    size_t destroy = IndexOf("DestroyWindow(hwnd)", close);
    size_t quit = IndexOf("PostQuitMessage(0)", destroy);
    size_t last = IndexOf("DispatchMessageA(0x0012, 0x0)", quit);
    ASSERT_LT(last, WINSTUB.calls.size());
    // The quit message is dispatched like any other, and after it only KVX_Done() may follow: no
    // clock reading, no render and no flip.
    std::vector<std::string> tail(WINSTUB.calls.begin() + last, WINSTUB.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"DispatchMessageA(0x0012, 0x0)", "KVX_Done()"}));
}

TEST_F(Trackscr, CloseFromAnywhereEndsTheSameWay) {
    FAKE.onRender = [](int n) {
        if (n == 2) {
            // This close request does not come from the Escape key, so it has to reach the same
            // end by way of default processing. Posted during frame 2, it must be handled before a
            // third frame is drawn.
            WINSTUB_Post(WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(FAKE.times.size(), 2u);
    EXPECT_EQ(FAKE.dones, 1);
}

TEST_F(Trackscr, HandlesOneMessagePerPassAndDrainsEveryBacklogBeforeAFrame) {
    WINSTUB.modeBurst = 5; // the mode change leaves five messages queued
    // Three keys posted within one frame tell a loop that empties the queue first from one that
    // draws a frame after each message: the latter would give MFMF where MMM is expected.
    FAKE.onRender = [](int n) {
        if (n == 2) {
            for (int i = 0; i < 3; i++) {
                WINSTUB_Key('A');
            }
        }
        if (n == 3) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(RunProgram(), 0);

    // Each pass: a peek, then either one whole message or one frame or a wait.
    // (The activation that the first peek delivers runs the window procedure,
    // whose default processing is left out.)
    std::vector<std::string> names;
    for (const std::string& n : CallNames()) {
        if (n != "DefWindowProcA") {
            names.push_back(n);
        }
    }
    // Start-up calls before the first peek belong to no pass and are skipped.
    size_t firstPeek = std::find(names.begin(), names.end(), "PeekMessageA") - names.begin();
    std::vector<std::string> passes;
    for (size_t i = firstPeek; i < names.size(); i++) {
        const std::string& n = names[i];
        if (n == "GetMessageA" || n == "KVX_Render" || n == "WaitMessage") {
            passes.push_back(n == "GetMessageA" ? "M" : n == "KVX_Render" ? "F" : "W");
        }
        // The neighbours are checked by position, so no other call may slip in between the peek,
        // the fetch, the translation and the dispatch of a message.
        if (n == "GetMessageA") {
            EXPECT_EQ(names[i - 1], "PeekMessageA");
            EXPECT_EQ(names[i + 1], "TranslateMessage");
            EXPECT_EQ(names[i + 2], "DispatchMessageA");
        }
    }
    std::string order;
    for (const std::string& p : passes) {
        order += p;
    }
    // 5 mode messages, frames 1 and 2, three keys, frame 3, Esc, WM_CLOSE, quit.
    EXPECT_EQ(order, "MMMMMFFMMMFMMM");
    // One peek for each letter, 14 in all: no pass peeks twice, and none goes by without a
    // message, a frame or a wait.
    EXPECT_EQ(WINSTUB_Count("PeekMessageA"), (int)order.size());
}

TEST_F(Trackscr, WaitsWhileInactiveAndResumesAtWallClockTime) {
    WINSTUB.activateOnShow = WINSTUB_ActivateNever; // no frame before the first activation
    WINSTUB.mmTime = 1000;
    int waits = 0;
    // The clock moves only where this test moves it. Each wait also posts an activation, since an
    // inactive loop would otherwise just wait again.
    WINSTUB.onWait = [&waits] {
        waits++;
        if (waits == 1) {
            WINSTUB.mmTime = 1000 + 250;
            WINSTUB_Post(WM_ACTIVATEAPP, 1, 0);
        } else if (waits == 2) {
            WINSTUB.mmTime = 1000 + 7000; // seven seconds away from the program
            WINSTUB_Post(WM_ACTIVATEAPP, 1, 0);
        }
    };
    FAKE.onRender = [](int n) {
        WINSTUB.mmTime += 100;
        if (n == 2) {
            WINSTUB_Post(WM_ACTIVATEAPP, 0, 0);
        }
        if (n == 3) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(waits, 2);
    // The origin is 1000. Frame 1 comes at 1250 (0.25 s) and its render adds 100, so frame 2 comes
    // at 1350 (0.35 s). The second wait sets 8000, hence 7.0: scene time runs on while the program
    // is inactive and is not paused.
    EXPECT_EQ(FAKE.times, (std::vector<float>{0.25f, 0.35f, 7.0f}));
    // Nothing is drawn between the deactivation and the wait.
    size_t off = IndexOf("DispatchMessageA(0x001c, 0x0)");
    size_t nextWait = IndexOf("WaitMessage()", off);
    for (size_t i = off; i < nextWait; i++) {
        EXPECT_EQ(WINSTUB.calls[i].rfind("KVX_Render", 0), std::string::npos);
    }
}

TEST_F(Trackscr, SceneTimeIsTheUnsignedDifferenceOfTheMillisecondClock) {
    struct Case {
        DWORD start, now;
        float expected;
    };
    // In the wrapped case 0x64 - 0xFFFFFF00 is 0x164, or 356 ms. The next case would come out as
    // -0.001 if the difference were taken as signed. The last one is odd and above 2^24, so a
    // float cannot hold it exactly: the division has to be done in double and rounded once.
    const Case cases[] = {
        {5000, 5000, 0.0f},
        {5000, 5100, 0.1f},
        {0xFFFFFF00u, 0x00000064u, 0.356f}, // the counter wrapped in between
        {0, 0xFFFFFFFFu, (float)(4294967295.0 / 1000.0)},
        {7, 7 + 16793055u, (float)(16793055.0 / 1000.0)}, // not (float)e / 1000.0f
    };
    for (const Case& c : cases) {
        ResetProgram();
        // timeGetTime is read once for the origin, then once per frame.
        WINSTUB.mmTime = c.start;
        // With the whole difference as the step, the second reading, taken for the first frame, is
        // exactly `now`, also across the wrap. Escape in that frame keeps it the only one.
        WINSTUB.mmStep = c.now - c.start;
        FAKE.onRender = [](int) { WINSTUB_Key(VK_ESCAPE); };
        EXPECT_EQ(RunProgram(), 0);
        ASSERT_EQ(FAKE.times.size(), 1u);
        EXPECT_EQ(FAKE.times[0], c.expected) << c.start << " -> " << c.now;
    }
}

TEST_F(Trackscr, WindowProcedureAnswersEveryMessageAsTabled) {
    struct Row {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LRESULT result;
        bool defaultProcessing;
    };
    // An arbitrary result that the procedure would not produce by itself, so getting it back shows
    // that the value of DefWindowProcA was passed on unchanged.
    const LRESULT def = 0x5EED;
    const Row rows[] = {
        {"WM_DESTROY", WM_DESTROY, 0, def, true},
        {"WM_ACTIVATEAPP on", WM_ACTIVATEAPP, 1, def, true},
        {"WM_ACTIVATEAPP off", WM_ACTIVATEAPP, 0, def, true},
        {"WM_SETCURSOR", WM_SETCURSOR, 0, 1, false},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, def, true},
        {"Space", WM_KEYDOWN, VK_SPACE, def, true},
        {"another key", WM_KEYDOWN, 'A', def, true},
        {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, false},
        {"monitor power", WM_SYSCOMMAND, SC_MONITORPOWER, 0, false},
        {"another command", WM_SYSCOMMAND, SC_KEYMENU, def, true},
        {"another message", WM_PAINT, 0, def, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ResetProgram();
        WINSTUB.defWindowResult = def;
        // The procedure is called directly, without WinMain, so the window and its class have to
        // be put in place by hand.
        WINSTUB.windowCreated = 1;
        WINSTUB.wndClass.lpfnWndProc = WIN_WndProc;
        // Neither 0 nor 1, the values the activation rows store, so a row that wrongly writes
        // WIN_Active shows up whichever of the two it writes.
        WIN_Active = 7;
        EXPECT_EQ(WIN_WndProc(WINSTUB_Window(), r.msg, r.wParam, 0), r.result);
        EXPECT_EQ(WINSTUB_Count("DefWindowProcA") > 0, r.defaultProcessing);

        // Quitting and closing are both posted, not carried out on the spot, so their trace is the
        // last message in the queue.
        bool quit = !WINSTUB.queue.empty() && WINSTUB.queue.back().message == WM_QUIT;
        bool close = !WINSTUB.queue.empty() && WINSTUB.queue.back().message == WM_CLOSE;
        EXPECT_EQ(quit, r.msg == WM_DESTROY);
        EXPECT_EQ(close, r.msg == WM_KEYDOWN && r.wParam == VK_ESCAPE);
        if (quit) {
            EXPECT_EQ(WINSTUB.queue.back().wParam, 0u);
        }
        EXPECT_EQ(WIN_Active, r.msg == WM_ACTIVATEAPP ? (int32_t)r.wParam : 7);
        EXPECT_EQ(DDRAW_ShowFps, r.msg == WM_KEYDOWN && r.wParam == VK_SPACE ? 1 : 0);
        EXPECT_EQ(WINSTUB.cursor == nullptr, r.msg == WM_SETCURSOR);
        // Default processing is what would start the screen saver or power the monitor down.
        // Answering those two commands with 0 and not passing them on is what keeps both flags
        // false.
        EXPECT_FALSE(WINSTUB.screenSaverStarted);
        EXPECT_FALSE(WINSTUB.monitorPoweredDown);
    }
}

TEST_F(Trackscr, SpaceTogglesTheOverlayOnEveryKeyDownAutoRepeatIncluded) {
    WINSTUB.windowCreated = 1;
    WINSTUB.wndClass.lpfnWndProc = WIN_WndProc;
    const int32_t expected[] = {1, 0, 1, 0, 1};
    for (int32_t e : expected) {
        // Nothing is reset between the calls, so each one flips what the last one left. A
        // procedure that ignored repeats would leave the overlay at 0 and fail on the first.
        WIN_WndProc(WINSTUB_Window(), WM_KEYDOWN, VK_SPACE, 0x40000001); // repeat bit set
        EXPECT_EQ(DDRAW_ShowFps, e);
    }
}

TEST_F(Trackscr, PointerStaysHiddenWhileTheProgramRuns) {
    FAKE.onRender = [](int n) {
        // Asking for the cursor again in every frame gives default processing a chance to bring
        // the arrow back if the procedure ever let the message through.
        WINSTUB_Post(WM_SETCURSOR, 0, 0);
        if (n == 3) {
            WINSTUB_Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(WINSTUB.cursor, nullptr);
}

// One way for start-up to fail, with the message boxes it must show, in order. An empty list means
// that the program exits without a word.
struct StartFailure {
    const char* what;
    const char* call; // the platform call that fails (or "KVX_Init")
    std::vector<WINSTUB_Box> boxes;
};

std::vector<StartFailure> StartFailures() {
    HWND w = WINSTUB_Window();
    // A DirectDraw failure shows two boxes: first the exact reason, owned by the window, then a
    // general one without an owner that names the failed step.
    auto ddraw = [w](const char* text) {
        return std::vector<WINSTUB_Box>{{w, text, "Error", MB_OK},
                                        {nullptr, "DDRAW_Init", "ERROR", MB_ICONWARNING}};
    };
    // The rows follow the order of the start-up calls. Failing to register the class and failing
    // to create the window look the same to the user.
    return {
        {"class", "RegisterClassA", {{nullptr, "WIN_Init", "ERROR", MB_ICONWARNING}}},
        {"window", "CreateWindowExA", {{nullptr, "WIN_Init", "ERROR", MB_ICONWARNING}}},
        {"canvas", "malloc", {}},
        {"object", "DirectDrawCreateEx", ddraw("Could not create Direct Draw Instance\n")},
        {"control", "SetCooperativeLevel", ddraw("Could not take control of the screen\n")},
        {"mode", "SetDisplayMode", ddraw("Video mode not found\n")},
        {"primary", "CreateSurface", ddraw("Could not create the primary surface\n")},
        {"back", "GetAttachedSurface", ddraw("Could not get the back surface\n")},
        {"scene", "KVX_Init", {{nullptr, "KVX_Init", "ERROR", MB_ICONWARNING}}},
    };
}

void ExpectBoxes(const std::vector<WINSTUB_Box>& expected) {
    // A fatal assertion leaves only this helper, not the test that called it. It has to come
    // before the loop, which indexes both lists by the expected size.
    ASSERT_EQ(WINSTUB.boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(WINSTUB.boxes[i].owner, expected[i].owner) << i;
        EXPECT_EQ(WINSTUB.boxes[i].text, expected[i].text) << i;
        EXPECT_EQ(WINSTUB.boxes[i].caption, expected[i].caption) << i;
        EXPECT_EQ(WINSTUB.boxes[i].style, expected[i].style) << i;
    }
}

TEST_F(Trackscr, EveryFailedStartUpStepShowsItsBoxesAndExitsWithOne) {
    for (bool boxFails : {false, true}) {
        for (const StartFailure& f : StartFailures()) {
            SCOPED_TRACE(std::string(f.what) + (boxFails ? ", and the box fails too" : ""));
            ResetProgram();
            // KVX_Init belongs to the fake scene and not to the platform layer, so it is made to
            // fail through its result and not through the fault list.
            if (std::string(f.call) == "KVX_Init") {
                FAKE.initResult = 0;
            } else {
                WINSTUB.faults.push_back({f.call, 1, DDERR_GENERIC, 1});
            }
            if (boxFails) {
                // The expected boxes and the exit status stay the same as without this fault: the
                // program must not let a failed box change its way out.
                WINSTUB.faults.push_back({"MessageBoxA", 1, 0, 2});
            }
            EXPECT_EQ(RunProgram(), 1);
            ExpectBoxes(f.boxes);
            // The loop never starts, the scene never draws, nothing is undone.
            EXPECT_EQ(WINSTUB_Count("PeekMessageA"), 0);
            EXPECT_EQ(FAKE.times.size(), 0u);
            EXPECT_EQ(FAKE.dones, 0);
            EXPECT_EQ(WINSTUB_Count("timeGetTime"), 0);
        }
    }
}

TEST_F(Trackscr, ADisplayWithout640x480x32SaysVideoModeNotFound) {
    // Each mode misses on one point, the first on depth and the second on size, so accepting a
    // partial match would let start-up go on.
    WINSTUB.modes = {{640, 480, 16}, {1024, 768, 32}};
    EXPECT_EQ(RunProgram(), 1);
    HWND w = WINSTUB_Window();
    ExpectBoxes({{w, "Video mode not found\n", "Error", MB_OK},
                 {nullptr, "DDRAW_Init", "ERROR", MB_ICONWARNING}});
}

// The shell and the presenter put their own values back (WIN_Reset, DDRAW_Reset): a run after
// one that left the overlay on, a window and a canvas behind is the run of a fresh process.
TEST_F(Trackscr, ARunAfterAnotherIsTheRunOfAFreshProcess) {
    EscapeAfter(4);
    ASSERT_EQ(RunProgram(), 0);
    // Copies, because ResetProgram and the later runs overwrite the logs.
    const std::vector<std::string> fresh = WINSTUB.calls;
    const std::vector<float> freshTimes = FAKE.times;

    ResetProgram();
    FAKE.onRender = [](int n) {
        if (n == 1 || n == 3) {
            WINSTUB_Key(n == 1 ? VK_SPACE : VK_ESCAPE);
        }
    };
    ASSERT_EQ(RunProgram(), 0);
    // Makes sure that the second run really left the overlay on. Otherwise the third run would
    // start from the usual state and prove nothing about the reset.
    ASSERT_EQ(DDRAW_ShowFps, 1);

    ResetProgram();
    EscapeAfter(4);
    ASSERT_EQ(RunProgram(), 0);
    // The whole call log is compared, so a leftover window, canvas, clock origin or overlay shows
    // as soon as it changes a single platform call.
    EXPECT_EQ(WINSTUB.calls, fresh);
    EXPECT_EQ(FAKE.times, freshTimes);
}

} // namespace
