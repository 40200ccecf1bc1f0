// The parts of the screen that picture checks compare or leave out, in the
// scene's own terms, from its layout (scene/layout.h). The tests in
// scene/tests/regions_test.cpp hold these areas to what the scene paints.
#ifndef SCENE_REGIONS_H
#define SCENE_REGIONS_H

#include "core/gfx.h"
#include "scene/layout.h"

#include <stdint.h>

// The control panel: the same picture at every time, but for the oscilloscopes.
constexpr KVX_Area KVX_PanelArea = {0, 0, SCR_Width, KVX_PanelHeight};
// The oscilloscope boxes with their outlines, which move with every
// millisecond of the clock.
constexpr KVX_Area KVX_ScopeArea = KVX_ScopesBounds();
// The pattern view below the panel.
constexpr KVX_Area KVX_ViewArea = {0, KVX_ViewTop, SCR_Width, SCR_Height - KVX_ViewTop};
// The pattern rows' text, between the line numbers on both sides; what it
// shows depends on the C library's rand and on when the rows were last drawn.
constexpr KVX_Area KVX_RowTextArea = {KVX_RowTextX, KVX_ViewTop, 8 * KVX_RowChars,
                                      SCR_Height - KVX_ViewTop};

// The note fields of the pattern rows: in every cell but the first, the
// three glyphs of a note ("c#2") or of no note ("..."), on all visible
// lines. Only these depend on the values rand returns.
constexpr int32_t KVX_NoteChannels = KVX_RowChars / KVX_CellChars - 1;
constexpr KVX_Area KVX_NoteCells(int32_t channel) {
    return KVX_Area{KVX_RowTextX + 8 * KVX_CellChars * (channel + 1), KVX_FirstLineY,
                    8 * KVX_NoteChars, KVX_LinePitch * (KVX_ViewLines - 1) + 16};
}

#endif
