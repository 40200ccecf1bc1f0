// trackbench.exe: the DOS program's own frame loop (dos/ and scenecore, the same calls as
// DOS_Main) that also counts its frames, to measure the frame rate on a real or emulated PC.
// Any key ends it; it prints "trackbench: F frames in T ticks of 1/200 s: R fps".
#include "core/gfx.h"
#include "dos/console.h"
#include "dos/seam.h"
#include "dos/timer.h"
#include "dos/vesa.h"
#include "dosrt/rt.h"
#include "scene/kvx.h"

int DOS_Main(int, char**) {
    const int32_t frameSize = SCR_Width * SCR_Height * SCR_Bpp / 8;
    uint32_t* canvas = (uint32_t*)malloc((size_t)frameSize);
    if (canvas == nullptr || !VESA_Open(SCR_Width, SCR_Height, SCR_Bpp)) {
        DOS_PrintLine("trackbench: no canvas or no display");
        return 1;
    }
    memset(canvas, 0, (size_t)frameSize);
    VESA_Blit(canvas, frameSize);
    if (!KVX_Init() || !DOS_HookBreak() || !TIMER_Install()) {
        VESA_TextMode();
        DOS_PrintLine("trackbench: set-up failed");
        return 1;
    }
    const uint32_t start = TIMER_GetTicks();
    uint32_t frames = 0;
    int key;
    for (;;) {
        key = DOS_KeyWaiting();
        if (key || DOS_BreakSeen) {
            break;
        }
        const uint32_t elapsed = TIMER_GetTicks() - start;
        KVX_Render(canvas, (float)((double)elapsed / (double)TIMER_Rate));
        VESA_Blit(canvas, frameSize);
        frames++;
    }
    const uint32_t ticks = TIMER_GetTicks() - start;
    if (key) {
        DOS_ConsumeKey();
    }
    TIMER_Remove();
    DOS_UnhookBreak();
    DOS_ResetClock();
    VESA_TextMode();
    // Tenths of frames per second in 32-bit integers (no 64-bit division helper here).
    uint32_t tenths = ticks ? frames * 2000u / ticks : 0;
    char line[96];
    DOSRT_Format(line, sizeof line, "trackbench: %u frames in %u ticks of 1/200 s: %u.%u fps",
                 (unsigned)frames, (unsigned)ticks, (unsigned)(tenths / 10),
                 (unsigned)(tenths % 10));
    DOS_PrintLine(line);
    return 0;
}
