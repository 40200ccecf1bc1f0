// The parts of the screen that picture checks compare or leave out, in the
// scene's own terms. panel.cpp, scopes.cpp and pattern.cpp paint them; the
// tests in scene/tests/regions_test.cpp hold these numbers to that painting.
#ifndef SCENE_REGIONS_H
#define SCENE_REGIONS_H

#include "core/gfx.h"

#include <stdint.h>

// w x h pixels with top-left corner (x, y).
struct KVX_Area {
    int32_t x, y, w, h;
};

// The control panel: the same picture at every time, but for the oscilloscopes.
constexpr KVX_Area KVX_PanelArea = {0, 0, SCR_Width, 200};
// The eight oscilloscope boxes with their outlines, which move with every
// millisecond of the clock.
constexpr KVX_Area KVX_ScopeArea = {1, 79, 283, 115};
// The pattern view below the panel.
constexpr KVX_Area KVX_ViewArea = {0, 200, SCR_Width, SCR_Height - 200};
// The pattern rows' text, between the line numbers on both sides; what it
// shows depends on the C library's rand and on when the rows were last drawn.
constexpr KVX_Area KVX_RowTextArea = {32, 200, 576, SCR_Height - 200};

// The note fields of the pattern rows: in every cell but the first, the
// three glyphs of a note ("c#2") or of no note ("..."), on all 18 visible
// lines. Only these depend on the values rand returns.
constexpr int32_t KVX_NoteChannels = 7;
constexpr KVX_Area KVX_NoteCells(int32_t channel) {
    return KVX_Area{32 + 72 * (channel + 1), 202, 24, 15 * 17 + 16};
}

// The top-left corner where a host draws its frame-rate overlay over the
// panel: hosts/meter/'s twelve glyphs of the scene's font, or the Windows
// program's text in the display's system font.
constexpr KVX_Area KVX_OverlayCorner = {0, 0, 128, 24};

#endif
