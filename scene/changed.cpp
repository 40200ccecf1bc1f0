// Which rows a frame may have changed since the frame before it on the same
// canvas, for hosts that present only those. Every pixel of a frame but the
// traces and the pattern view's text is the backdrop, the same in every frame;
// the traces lie in the oscilloscope boxes' rows; the view's text is the same
// as long as its first line is and the rows were not rebuilt.
#include "scene/parts.h"
#include "scene/regions.h"

void KVX_ForgetFrames(void) {
    KVX_Scene.frames.lastCanvas = 0;
    KVX_Scene.frames.sameCanvas = 0;
}

void KVX_NoteFrame(const uint32_t* canvas, float seconds) {
    const int32_t line = KVX_PatternLine(seconds);
    KVX_Scene.frames.sameCanvas =
        KVX_Scene.frames.lastCanvas != 0 && canvas == KVX_Scene.frames.lastCanvas;
    // Line numbers 0, 64, ... rebuild the rows, with new notes.
    KVX_Scene.frames.viewChanged =
        !KVX_Scene.frames.sameCanvas || line != KVX_Scene.frames.lastLine || (line & 63) == 0;
    KVX_Scene.frames.lastCanvas = canvas;
    KVX_Scene.frames.lastLine = line;
}

int KVX_ChangedRows(const uint32_t* canvas, int32_t* top, int32_t* bottom) {
    if (canvas != KVX_Scene.frames.lastCanvas || !KVX_Scene.frames.sameCanvas) {
        *top = 0;
        *bottom = SCR_Height;
        return 0;
    }
    *top = KVX_ScopeArea.y;
    *bottom = KVX_Scene.frames.viewChanged ? SCR_Height : KVX_ScopeArea.y + KVX_ScopeArea.h;
    return 1;
}
