// trackstill.exe: one frame of the scene at a fixed SceneTime (STILL_TIME), shown through the
// DOS host's presenter until a key arrives. The DOSBox test compares it with trackshot, so the
// oscilloscopes computed by this build (x87, double precision, our own sine) are checked too.
#include "core/gfx.h"
#include "dos/console.h"
#include "dos/seam.h"
#include "dos/vesa.h"
#include "scene/kvx.h"

#ifndef STILL_TIME
#define STILL_TIME 7.3f
#endif

int DOS_Main(int, char**) {
    const int32_t frameSize = SCR_Width * SCR_Height * SCR_Bpp / 8;
    uint32_t* canvas = (uint32_t*)malloc((size_t)frameSize);
    if (canvas == nullptr || !VESA_Open(SCR_Width, SCR_Height, SCR_Bpp)) {
        DOS_PrintLine("trackstill: no canvas or no display");
        return 1;
    }
    memset(canvas, 0, (size_t)frameSize);
    if (!KVX_Init()) {
        VESA_TextMode();
        DOS_PrintLine("trackstill: no memory for the scene");
        return 1;
    }
    KVX_Render(canvas, STILL_TIME);
    VESA_Blit(canvas, frameSize);
    while (!DOS_KeyWaiting()) {
    }
    DOS_ConsumeKey();
    KVX_Done();
    VESA_TextMode();
    return 0;
}
