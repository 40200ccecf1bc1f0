// The scene painter as it was before the backdrop, the guarded sine and the
// fixed-width pattern cells: a frame painted call by call, every sine from the
// library, kept as the reference that the library's frames must equal pixel for
// pixel. Everything lives in namespace ref; only the font's bitmap is shared,
// and glyphs are drawn from it bit by bit.
#include "scene/tests/reference_painter.h"

#include "core/gfx.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace ref {

constexpr int KVX_SCOPES_DOS = 1;
int KVX_ScopeVariant = 0;
char* PatternRows[64];
constexpr int KVX_PatternCount = 64;
constexpr int KVX_RowBytes = 256;
void KVX_DrawScopes(uint32_t* canvas, float seconds);
void KVX_UpdatePattern(float seconds);
void KVX_DrawPattern(uint32_t* canvas, float seconds);
int KVX_InitPattern(void);
void GFX_FillSpan(uint32_t* dst, uint32_t colour, uint32_t count);
void GFX_FillRect(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
void GFX_Bevel(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, int raised);
void GFX_Button(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, const char* label);
void GFX_Glyph(uint32_t* canvas, uint8_t ch, int32_t x, int32_t y, int32_t clipW, int32_t clipH,
               uint32_t colour);
void GFX_Text(const char* text, uint32_t* canvas, int32_t x, int32_t y, int32_t clipW,
              int32_t clipH, uint32_t colour);

// ---- core/gfx.cpp as it was
// Drawing core. The area operations write exactly the pixels they are asked to,
// through one linear index, with no clipping: the scene's layout relies on
// outline pixels of full-width frames wrapping onto the neighbouring rows.
// Only glyphs clip, and they decide the clipping once per glyph.

namespace {

constexpr uint32_t GFX_Black = 0x00000000;
constexpr uint32_t GFX_Light = 0xFFF0F0F0;
constexpr uint32_t GFX_BevelDark = 0xFF404040;
constexpr uint32_t GFX_ButtonDark = 0xFF202020;
constexpr uint32_t GFX_ButtonFace = 0xFFA0A0A0;

// The two passes of a frame: outline, top-left edge and bottom-right edge.
// The vertical pass runs second so that it owns the top-right corner.
void GFX_Frame(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft,
               uint32_t bottomRight) {
    uint32_t* above = canvas + (y - 1) * SCR_Width + x;
    uint32_t* top = above + SCR_Width;
    uint32_t* bottom = top + h * SCR_Width;
    uint32_t* below = bottom + SCR_Width;
    // Row by row rather than pixel by pixel, each row one run: the four rows are
    // distinct for a height of 1 or more, and at 0 the bottom edge still comes
    // after the top one, so the pixels end as the pixel-by-pixel order leaves them.
    if (w > 0) {
        GFX_FillSpan(above, GFX_Black, (uint32_t)w);
        GFX_FillSpan(top, topLeft, (uint32_t)w);
        GFX_FillSpan(bottom, bottomRight, (uint32_t)w);
        GFX_FillSpan(below, GFX_Black, (uint32_t)w);
    }
    uint32_t* row = top;
    for (int32_t j = 0; j < h; j++, row += SCR_Width) {
        row[-1] = GFX_Black;
        row[0] = topLeft;
        row[w - 1] = bottomRight;
        row[w] = GFX_Black;
    }
}

} // namespace

// A plain loop, not the core's string store.
void GFX_FillSpan(uint32_t* dst, uint32_t colour, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        dst[i] = colour;
    }
}

void GFX_FillRect(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (w <= 0) {
        return; // a negative width would otherwise become a huge unsigned count
    }
    uint32_t* row = canvas + y * SCR_Width + x;
    for (int32_t j = 0; j < h; j++, row += SCR_Width) {
        GFX_FillSpan(row, colour, (uint32_t)w);
    }
}

void GFX_Bevel(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, int raised) {
    if (raised) {
        GFX_Frame(canvas, x, y, w, h, GFX_Light, GFX_BevelDark);
    } else {
        GFX_Frame(canvas, x, y, w, h, GFX_BevelDark, GFX_Light);
    }
}

void GFX_Button(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, const char* label) {
    GFX_FillRect(canvas, x, y, w, h, GFX_ButtonFace);
    GFX_Frame(canvas, x, y, w, h, GFX_Light, GFX_ButtonDark);
    int32_t len = (int32_t)strlen(label);
    // The spare width is halved rounding down; the spare height truncates toward zero.
    int32_t spare = w - 8 * len;
    int32_t left = spare >= 0 ? spare / 2 : -((1 - spare) / 2);
    GFX_Text(label, canvas, x + left, y + (h - 16) / 2, SCR_Width, SCR_Height, GFX_Black);
}

// Glyphs bit by bit from Font8x16 alone, the plainest reading of the font: none
// of the core's derived tables (the pixel lists, the two-pixel stores) and no
// clipping decided ahead, so that a fault in those paths shows as a difference.
namespace {

void GFX_GlyphAt(uint32_t* canvas, uint8_t ch, int64_t x, int64_t y, int32_t clipW, int32_t clipH,
                 uint32_t colour) {
    for (int64_t row = 0; row < 16; row++) {
        const uint8_t bits = Font8x16[16 * ch + row];
        for (int64_t col = 0; col < 8; col++) {
            const int64_t px = x + col, py = y + row;
            const bool set = (bits >> (7 - col)) & 1;
            if (set && px >= 0 && px < clipW && py >= 0 && py < clipH) {
                canvas[py * clipW + px] = colour;
            }
        }
    }
}

} // namespace

void GFX_Glyph(uint32_t* canvas, uint8_t ch, int32_t x, int32_t y, int32_t clipW, int32_t clipH,
               uint32_t colour) {
    GFX_GlyphAt(canvas, ch, x, y, clipW, clipH, colour);
}

void GFX_Text(const char* text, uint32_t* canvas, int32_t x, int32_t y, int32_t clipW,
              int32_t clipH, uint32_t colour) {
    for (int64_t gx = x; *text != 0; text++, gx += 8) {
        GFX_GlyphAt(canvas, (uint8_t)*text, gx, y, clipW, clipH, colour);
    }
}
// ---- scene/panel.cpp as it was
// The frame routine and the static control panel. The panel is the same picture
// at every time; it is repainted in full every frame all the same.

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

void KVX_Render(uint32_t* canvas, float seconds) {
    KVX_DrawPanel(canvas);
    KVX_DrawScopes(canvas, seconds);
    KVX_UpdatePattern(seconds);
    KVX_DrawPattern(canvas, seconds);
}
// ---- scene/scopes.cpp as it was
// The eight oscilloscope boxes: a pure function of the time, with every sine
// evaluated afresh each frame. The arithmetic is evaluated exactly as written
// (the library is built without floating-point contraction), because a fused
// multiply-add would move trace pixels where 22 x sine lies next to a whole number.

namespace {

const float ScopeFreq[8] = {3.0f, 2.2f, 1.3f, 6.8f, 0.1f, 2.3f, 15.4f, 2.3f};
const float ScopeSpeed[8] = {1.0f, 2.2f, 4.3f, 1.6f, 6.1f, 8.3f, 4.4f, 7.3f};

constexpr uint32_t KVX_ScopeInside = 0x00000000;
constexpr uint32_t KVX_Trace = 0xFFFFFFFF;
constexpr double KVX_PhaseStep = 6.2831;
constexpr float KVX_Amplitude = 22.0f;

// Row offset of one sample from the box's centre row, truncated toward zero.
int32_t KVX_TraceOffset(double phase) {
    if (KVX_ScopeVariant == KVX_SCOPES_DOS) {
        return (int32_t)((double)KVX_Amplitude * sin(phase));
    }
    float s = (float)sin(phase);
    return (int32_t)((double)KVX_Amplitude * (double)s);
}

void KVX_DrawScope(uint32_t* canvas, int32_t e, int32_t x, int32_t y, float seconds) {
    GFX_FillRect(canvas, x, y, 64, 45, KVX_ScopeInside);
    GFX_Bevel(canvas, x, y, 65, 45, 0);
    double turn = (double)seconds * (double)ScopeSpeed[e];
    double cycle = (double)ScopeFreq[e] * KVX_PhaseStep;
    uint32_t* centre = canvas + (y + 22) * SCR_Width + x + 2;
    for (int32_t k = 0; k < 64; k++) {
        double phase = turn + cycle * (double)k / 64.0;
        centre[KVX_TraceOffset(phase) * SCR_Width + k] = KVX_Trace;
    }
}

} // namespace

void KVX_DrawScopes(uint32_t* canvas, float seconds) {
    for (int32_t i = 0; i < 2; i++) {
        for (int32_t j = 0; j < 4; j++) {
            KVX_DrawScope(canvas, 4 * i + j, 2 + 72 * j, 80 + 67 * i, seconds);
        }
    }
}
// ---- scene/pattern.cpp as it was
// The pattern generator and the pattern view below the control panel.

namespace {

const char* const NoteNames[12] = {"c.", "c#", "d.", "d#", "e.", "f.",
                                   "f#", "g.", "g#", "a.", "a#", "b."};

constexpr uint32_t KVX_ViewColour = 0xFF000000;
constexpr uint32_t KVX_BarColour = 0xFF607080;
constexpr uint32_t KVX_White = 0xFFFFFFFF;
constexpr uint32_t KVX_Pale = 0xFFFFFFC0;

// The pattern line of a frame: ten lines a second, truncated toward zero.
int32_t KVX_LineOf(float seconds) {
    return (int32_t)(10.0 * (double)seconds);
}

// Appends text at end and returns the new end; the row is terminated by the caller.
char* KVX_Append(char* end, const char* text) {
    while (*text != 0) {
        *end++ = *text++;
    }
    return end;
}

char* KVX_AppendCellTail(char* end) {
    return KVX_Append(end, " .. 00");
}

// One row: cell 0 always empty, then seven channels, each a note draw and, for
// a note, an octave draw. Built by appending at the row's end rather than by
// searching for it, which keeps the regeneration frames cheap.
void KVX_BuildRow(char* row) {
    char* end = KVX_AppendCellTail(KVX_Append(row, "..."));
    for (int ch = 0; ch < 7; ch++) {
        int v = rand() & 31;
        if (v < 12) {
            end = KVX_Append(end, NoteNames[v]);
            *end++ = (char)('0' + rand() % 4); // "%1d" of 0..3: one digit
        } else {
            end = KVX_Append(end, "...");
        }
        end = KVX_AppendCellTail(end);
    }
    *end = 0;
}

} // namespace

int KVX_InitPattern(void) {
    for (int r = 0; r < KVX_PatternCount; r++) {
        PatternRows[r] = (char*)malloc(KVX_RowBytes);
        if (PatternRows[r] == NULL) {
            return 0;
        }
        // Empty until the first regeneration, so that a first frame later than
        // the first tenth of a second draws empty rows.
        PatternRows[r][0] = 0;
    }
    return 1;
}

int KVX_Init(void) {
    return KVX_InitPattern() ? 1 : 0;
}

void KVX_Done(void) {}

void KVX_UpdatePattern(float seconds) {
    if ((KVX_LineOf(seconds) & 63) != 0) {
        return;
    }
    for (int r = 0; r < KVX_PatternCount; r++) {
        KVX_BuildRow(PatternRows[r]);
    }
}

void KVX_DrawPattern(uint32_t* canvas, float seconds) {
    GFX_FillSpan(canvas + 200 * SCR_Width, KVX_ViewColour, SCR_Width * (SCR_Height - 201));
    GFX_FillRect(canvas, 0, 337, SCR_Width, 16, KVX_BarColour);
    GFX_Bevel(canvas, 0, 337, SCR_Width, 16, 1);

    int32_t n = KVX_LineOf(seconds);
    char label[16];
    for (int32_t i = 0; i < 18; i++) {
        int32_t y = 202 + 15 * i;
        int32_t idx = (n + i) & 63;
        uint32_t colour = (idx & 3) == 0 ? KVX_White : KVX_Pale;
        snprintf(label, sizeof label, "%02x", (unsigned)idx);
        GFX_Text(label, canvas, 4, y, SCR_Width, SCR_Height, colour);
        GFX_Text(label, canvas, SCR_Width - 27, y, SCR_Width, SCR_Height, colour);
        GFX_Text(PatternRows[idx], canvas, 32, y, SCR_Width, SCR_Height, KVX_Pale);
    }
}

void Init(int variant) {
    for (char*& row : PatternRows) {
        free(row);
        row = nullptr;
    }
    KVX_ScopeVariant = variant;
    KVX_InitPattern();
}

void Render(uint32_t* canvas, float seconds) {
    KVX_Render(canvas, seconds);
}

void DrawScopes(uint32_t* canvas, float seconds) {
    KVX_DrawScopes(canvas, seconds);
}

void Done() {
    for (char*& row : PatternRows) {
        free(row);
        row = nullptr;
    }
}

} // namespace ref
