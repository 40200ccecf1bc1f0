// The frame routine, the scene's set-up and the static control panel. The panel
// is the same picture at every time: it is painted once at set-up into the
// backdrop, which every frame writes back (scene/backdrop.cpp).
#include "core/gfx.h"
#include "scene/kvx.h"

#include <stdio.h>

namespace {

constexpr uint32_t KVX_PanelColour = 0xFF607080;
constexpr uint32_t KVX_ListColour = 0xFF000000;
constexpr uint32_t KVX_HeaderColour = 0xFF808080;
constexpr uint32_t KVX_TextColour = 0xFFFFFFFF;

const char* const KVX_ButtonLabels[9][2] = {
    {"About", "Ply S"}, {"Nibble", "Ply P"}, {"Zap", "Stop"}, {"CD", "Rec"},     {"Extend", "Rec"},
    {"Tran", "Disk"},   {"IEE", "Ins"},      {"SEE", "Samp"}, {"Adv", "Config"},
};

void KVX_DrawText(uint32_t* canvas, const char* text, int32_t x, int32_t y) {
    GFX_Text(text, canvas, x, y, SCR_Width, SCR_Height, KVX_TextColour);
}

// A black list panel with a grey header strip, a sunken frame and row numbers
// 0 .. rows-1 from (414, firstY) on, 15 rows apart.
void KVX_DrawList(uint32_t* canvas, int32_t y, int32_t h, int32_t rows, int32_t firstY) {
    GFX_FillRect(canvas, 412, y, 176, h, KVX_ListColour);
    GFX_FillRect(canvas, 412, y, 176, 15, KVX_HeaderColour);
    GFX_Bevel(canvas, 412, y, 176, h, 0);
    char text[16];
    for (int32_t i = 0; i < rows; i++) {
        snprintf(text, sizeof text, "%02x", (unsigned)i);
        KVX_DrawText(canvas, text, 414, firstY + 15 * i);
    }
}

void KVX_DrawPanel(uint32_t* canvas) {
    GFX_FillSpan(canvas, KVX_PanelColour, 200 * SCR_Width);

    for (int32_t i = 0; i < 9; i++) {
        GFX_Button(canvas, 294, 2 + 20 * i, 52, 16, KVX_ButtonLabels[i][0]);
        GFX_Button(canvas, 356, 2 + 20 * i, 52, 16, KVX_ButtonLabels[i][1]);
    }
    GFX_Button(canvas, 294, 182, 24, 16, "Add");
    GFX_Button(canvas, 322, 182, 24, 16, "Sub");
    GFX_Button(canvas, 356, 182, 52, 16, "Help");

    char label[16];
    for (int32_t i = 0; i < 8; i++) {
        snprintf(label, sizeof label, "%02x-%02x", (unsigned)(8 * i), (unsigned)(8 * i + 8));
        GFX_Button(canvas, 592, 2 + 20 * i, 44, 16, label);
    }
    GFX_Button(canvas, 592, 162, 44, 40, "Bank");

    KVX_DrawList(canvas, 4, 100, 6, 2);
    KVX_DrawList(canvas, 108, 85, 5, 109);

    // Position box; its sunken frame paints over the strip's side columns.
    GFX_FillRect(canvas, 2, 2, 50, 50, KVX_ListColour);
    GFX_FillRect(canvas, 1, 23, 50, 13, KVX_PanelColour);
    GFX_Bevel(canvas, 1, 23, 50, 13, 1);
    GFX_Bevel(canvas, 2, 2, 50, 50, 0);
    KVX_DrawText(canvas, "00 00", 4, 22);
}

} // namespace

int KVX_Init(void) {
    KVX_ForgetFrames();
    KVX_InitScopes();
    if (!KVX_InitPattern() || !KVX_InitBackdrop()) {
        KVX_Release();
        return 0;
    }
    return 1;
}

void KVX_Done(void) {}

void KVX_Release(void) {
    KVX_DoneBackdrop();
    KVX_DonePattern();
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

// The backdrop goes out a band at a time, each band just before what is drawn
// over it, so that the traces' and the text's stores find their pixels still in
// the cache instead of fetching them again after the whole canvas went by. The
// same pixels as the backdrop first and the rest after it: every band's
// overlay lies in rows whose backdrop is already written and that no later
// band writes; the overlays keep their order (the traces, then the lines top
// to bottom, a line overlapping only the next one's first row), and the
// traces, above the view, never meet the text.
void KVX_Render(uint32_t* canvas, float seconds) {
    int32_t done = 0;
    for (int32_t r = 0; r < KVX_ScopeRows; r++) {
        int32_t bottom = KVX_TraceRowBottom(r);
        KVX_DrawBackdropRows(canvas, done, bottom);
        done = bottom;
        KVX_DrawTraceRow(canvas, r, seconds);
    }
    KVX_UpdatePattern(seconds);
    for (int32_t line = 0; line < KVX_ViewLines; line++) {
        int32_t bottom = KVX_PatternLineBottom(line);
        KVX_DrawBackdropRows(canvas, done, bottom);
        done = bottom;
        KVX_DrawPatternLine(canvas, seconds, line);
    }
    KVX_DrawBackdropRows(canvas, done, SCR_Height);
    KVX_NoteFrame(canvas, seconds);
}
