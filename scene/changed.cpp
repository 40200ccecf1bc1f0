// Which rows a frame may have changed since the frame before it on the same
// canvas, for hosts that present only those. Every pixel of a frame but the
// traces and the pattern view's text is the backdrop, the same in every frame;
// the traces lie in the oscilloscope boxes' rows; the view's text is the same
// as long as its first line is and the rows were not rebuilt.
#include "scene/parts.h"
#include "scene/regions.h"

static const uint32_t* KVX_LastCanvas; // the canvas of the last frame, 0 for none yet
static int KVX_SameCanvas;             // the frame before it was on that canvas too
static int KVX_ViewChanged;            // the view's text may differ from that frame's
static int32_t KVX_LastLine;

void KVX_ForgetFrames(void) {
    KVX_LastCanvas = 0;
    KVX_SameCanvas = 0;
}

void KVX_NoteFrame(const uint32_t* canvas, float seconds) {
    const int32_t line = KVX_PatternLine(seconds);
    KVX_SameCanvas = KVX_LastCanvas != 0 && canvas == KVX_LastCanvas;
    // Line numbers 0, 64, ... rebuild the rows, with new notes.
    KVX_ViewChanged = !KVX_SameCanvas || line != KVX_LastLine || (line & 63) == 0;
    KVX_LastCanvas = canvas;
    KVX_LastLine = line;
}

int KVX_ChangedRows(const uint32_t* canvas, int32_t* top, int32_t* bottom) {
    if (canvas != KVX_LastCanvas || !KVX_SameCanvas) {
        *top = 0;
        *bottom = SCR_Height;
        return 0;
    }
    *top = KVX_ScopeArea.y;
    *bottom = KVX_ViewChanged ? SCR_Height : KVX_ScopeArea.y + KVX_ScopeArea.h;
    return 1;
}
