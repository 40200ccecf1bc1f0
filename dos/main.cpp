// The DOS program: open the display, hook the timer, paint the scene until a key arrives.
#include "trackdos.h"

#include "console.h"
#include "core/gfx.h"
#include "scene/kvx.h"
#include "seam.h"
#include "timer.h"
#include "vesa.h"

uint32_t DOS_Frames;
uint32_t DOS_LoopTicks;
DOS_SceneClock DOS_Clock;
DOS_FrameHook DOS_OnFrame;

void DOS_Reset(void) {
    DOS_Frames = 0;
    DOS_LoopTicks = 0;
    DOS_Clock = 0;
    DOS_OnFrame = 0;
    TIMER_Reset();
    DOS_ResetConsole();
    VESA_Reset();
}

// The SceneTime of the next frame: elapsed / TIMER_Rate, or what a probe's clock says.
static float DOS_SceneTime(uint32_t elapsed) {
    return DOS_Clock ? DOS_Clock(elapsed) : (float)((double)elapsed / (double)TIMER_Rate);
}

// A start that fails says why, in text mode, and reports failure to DOS.
static int DOS_Fail(const char* cause) {
    DOS_PrintLine(cause);
    return 1;
}

// The frame loop, until a key waits or Ctrl-C was seen: nonzero for a key, 0 for Ctrl-C.
static int DOS_Loop(uint32_t* canvas, int32_t frameSize) {
    const uint32_t start = TIMER_GetTicks();
    DOS_Frames = 0;
    int key;
    for (;;) {
        key = DOS_KeyWaiting();
        if (key || DOS_BreakSeen) {
            break;
        }
        const float sceneTime = DOS_SceneTime(TIMER_GetTicks() - start);
        if (DOS_OnFrame) {
            DOS_OnFrame(canvas, sceneTime);
        }
        KVX_Render(canvas, sceneTime);
        // Only the rows the frame may have changed: nothing else writes the canvas.
        int32_t top, bottom;
        KVX_ChangedRows(canvas, &top, &bottom);
        VESA_BlitRows(canvas, frameSize, top, bottom);
        DOS_Frames++;
    }
    DOS_LoopTicks = TIMER_GetTicks() - start;
    return key;
}

int DOS_Main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    const int32_t frameSize = SCR_Width * SCR_Height * SCR_Bpp / 8;
    uint32_t* canvas = (uint32_t*)malloc((size_t)frameSize);
    if (!canvas) {
        return DOS_Fail("trackdos: not enough memory for the canvas");
    }
    if (!VESA_Open(SCR_Width, SCR_Height, SCR_Bpp)) {
        return DOS_Fail(VESA_Error);
    }
    memset(canvas, 0, (size_t)frameSize);
    VESA_Blit(canvas, frameSize); // the mode was set without clearing video memory
    if (!KVX_Init()) {
        VESA_TextMode();
        return DOS_Fail("trackdos: not enough memory for the scene");
    }
    // Without its own Ctrl-C handler DOS would end the program with the timer still hooked.
    if (!DOS_HookBreak()) {
        VESA_TextMode();
        return DOS_Fail("trackdos: the Ctrl-C handler (interrupt 0x23) could not be installed");
    }
    if (!TIMER_Install()) {
        DOS_UnhookBreak();
        VESA_TextMode();
        return DOS_Fail("trackdos: the timer interrupt 0x1C could not be hooked");
    }
    const int key = DOS_Loop(canvas, frameSize);
    // Ctrl-C was taken by DOS already; only a real key is still waiting.
    if (key) {
        DOS_ConsumeKey();
    }
    const int restored = TIMER_Remove();
    DOS_UnhookBreak();
    // At 200 Hz the BIOS counted the time of day about eleven times too fast.
    DOS_ResetClock();
    KVX_Done();
    VESA_TextMode();
    if (!restored) {
        return DOS_Fail("trackdos: interrupt 0x1C could not be put back");
    }
    return 0;
}
