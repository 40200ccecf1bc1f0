// The frame routine and the scene's set-up: what the hosts call (scene/kvx.h),
// put together from the panel, the oscilloscopes, the pattern and the backdrop.
#include "core/gfx.h"
#include "scene/parts.h"

KVX_State KVX_Scene;

void KVX_ResetScene(void) {
    KVX_Scene = KVX_State{};
}

int KVX_Init(void) {
    KVX_ForgetFrames();
    KVX_InitScopes();
    if (!KVX_InitPattern() || !KVX_InitBackdrop()) {
        KVX_FreeBackdrop();
        KVX_FreePattern();
        return 0;
    }
    return 1;
}

void KVX_Done(void) {}

void KVX_Release(void) {
    KVX_FreeBackdrop();
    KVX_FreePattern();
    KVX_ResetScene();
}

// Everything of a frame that depends neither on the time nor on what the canvas
// held, in the order a frame paints it. The traces and the pattern text that a
// frame draws on top of it are never drawn over by any of it, so painting all of
// it first leaves the same pixels as the panel, box, trace, box ... order.
void KVX_PaintBackdrop(uint32_t* canvas) {
    KVX_DrawPanel(canvas);
    KVX_DrawScopeBoxes(canvas);
    KVX_DrawPatternBackground(canvas);
}

void KVX_Render(uint32_t* canvas, float seconds) {
    KVX_UpdatePattern(seconds);
    KVX_PaintFrame(canvas, seconds);
    KVX_NoteFrame(canvas, seconds);
}

// The backdrop goes out a band at a time, each band just before what is drawn
// over it, so that the traces' and the text's stores find their pixels still in
// the cache instead of fetching them again after the whole canvas went by. The
// same pixels as the backdrop first and the rest after it: every band's
// overlay lies in rows whose backdrop is already written and that no later
// band writes; the overlays keep their order (the traces, then the lines top
// to bottom, a line overlapping only the next one's first row), and the
// traces, above the view, never meet the text.
void KVX_PaintFrame(uint32_t* canvas, float seconds) {
    int32_t done = 0;
    for (int32_t r = 0; r < KVX_ScopeBands; r++) {
        int32_t bottom = KVX_TraceRowBottom(r);
        KVX_DrawBackdropRows(canvas, done, bottom);
        done = bottom;
        KVX_DrawTraceRow(canvas, r, seconds);
    }
    for (int32_t line = 0; line < KVX_ViewLines; line++) {
        int32_t bottom = KVX_PatternLineBottom(line);
        KVX_DrawBackdropRows(canvas, done, bottom);
        done = bottom;
        KVX_DrawPatternLine(canvas, seconds, line);
    }
    KVX_DrawBackdropRows(canvas, done, SCR_Height);
}
