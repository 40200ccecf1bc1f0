/*
 * Puts a fake scene behind the program's KVX calls and logs them in the same list as the platform
 * calls, so a test can check their order. ResetProgram must run before a test sets its script,
 * because it replaces FAKE, onRender included. RunProgram then drives WinMain to its end.
 */
#include "fixture.h"

#include "scene/kvx.h"

#include <stdlib.h>

FakeScene FAKE;

int KVX_Init(void) {
    WINSTUB_Note("KVX_Init()");
    FAKE.inits++;
    return FAKE.initResult;
}

void KVX_Render(uint32_t* canvas, float seconds) {
    WINSTUB_Note("KVX_Render(%.3f)", seconds);
    FAKE.times.push_back(seconds);
    // The time is stored first, so frames count from 1. Pixel 0 carries the frame number in its
    // top byte, modulo 256: frame 310 shows as 54.
    uint32_t frame = (uint32_t)FAKE.times.size();
    // Like the real scene, it never paints the last row.
    for (uint32_t i = 0; i < 640u * 479u; i++) {
        canvas[i] = (frame << 24) ^ (i * 2654435761u);
    }
    if (FAKE.onRender) {
        FAKE.onRender((int)frame);
    }
}

void KVX_Done(void) {
    WINSTUB_Note("KVX_Done()");
    FAKE.dones++;
}

void ResetProgram() {
    free(WIN_Canvas);
    WIN_Canvas = nullptr;
    WIN_hWnd = nullptr;
    WIN_Proc = WIN_WndProc;
    WIN_Active = 0;
    WIN_StartTime = 0;
    DDRAW_Object = nullptr;
    DDRAW_Primary = nullptr;
    DDRAW_Back = nullptr;
    DDRAW_ShowFps = 0;
    DDRAW_FrameCount = 0;
    DDRAW_FpsTick = 0;
    DDRAW_Fps = 0.0f;
    WINSTUB_Reset();
    FAKE = FakeScene();
}

int RunProgram() {
    return WinMain(WINSTUB_Instance(), nullptr, (LPSTR) "", SW_SHOWNORMAL);
}

std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const std::string& c : WINSTUB.calls) {
        names.push_back(c.substr(0, c.find('(')));
    }
    return names;
}

void Trackscr::TearDown() {
    EXPECT_EQ(WINSTUB.violations, std::vector<std::string>{});
    EXPECT_FALSE(WINSTUB.backLocked) << "the back buffer is left locked";
    EXPECT_FALSE(WINSTUB.dcHeld) << "the overlay's device context is left held";
}
