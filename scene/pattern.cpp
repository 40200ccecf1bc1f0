// The pattern generator and the pattern view below the control panel.
#include "core/gfx.h"
#include "scene/kvx.h"

#include <stdio.h>
#include <stdlib.h>

char* PatternRows[KVX_PatternCount];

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
