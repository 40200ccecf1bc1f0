// The pattern generator and the pattern view below the control panel.
#include "core/gfx.h"
#include "platforms/dosrt/rand.h"
#include "scene/parts.h"

#include <stdlib.h>
#include <string.h>

char* (&PatternRows)[KVX_PatternCount] = KVX_Scene.pattern.rows;

namespace {

// rand is called by name, not through a pointer taken at start, so that a binary that
// defines its own rand (a test's script) replaces it here too.
int KVX_NextDraw(void) {
    return KVX_Scene.pattern.generator != NULL ? KVX_Scene.pattern.generator() : rand();
}

const char* const NoteNames[12] = {"c.", "c#", "d.", "d#", "e.", "f.",
                                   "f#", "g.", "g#", "a.", "a#", "b."};

constexpr uint32_t KVX_ViewColour = 0xFF000000;
constexpr uint32_t KVX_BarColour = 0xFF607080;
constexpr uint32_t KVX_White = 0xFFFFFFFF;
constexpr uint32_t KVX_Pale = 0xFFFFFFC0;

// A cell is a note or "...", then " .. 00": always KVX_CellChars characters, 8 to a row.
const char KVX_EmptyCell[] = "... .. 00";

// The pattern line of a frame: ten lines a second, truncated toward zero.
int32_t KVX_LineOf(float seconds) {
    return (int32_t)(10.0 * (double)seconds);
}

// The top row of a line of the view: 15 rows apart, so that each line's last
// row of glyphs is the next line's first.
int32_t KVX_LineTop(int32_t line) {
    return KVX_FirstLineY + KVX_LinePitch * line;
}

// One row: cell 0 always empty, then seven channels, each a note draw and, for
// a note, an octave draw ("%1d" of 0..3: one digit). Every cell has the same
// width whatever it holds, so each is written in place at 9 * its number, with
// the draws in the same order as ever: channel by channel, the octave right
// after its note.
void KVX_BuildRow(char* row) {
    memcpy(row, KVX_EmptyCell, KVX_CellChars);
    for (int ch = 1; ch <= 7; ch++) {
        char* cell = row + KVX_CellChars * ch;
        memcpy(cell, KVX_EmptyCell, KVX_CellChars);
        int v = KVX_NextDraw() & 31;
        if (v < 12) {
            cell[0] = NoteNames[v][0];
            cell[1] = NoteNames[v][1];
            cell[2] = (char)('0' + KVX_NextDraw() % 4);
        }
    }
    row[KVX_RowChars] = 0;
}

// "%02x" of a line number 0..63, from a table of digits instead of a
// formatting call: two lowercase hexadecimal digits and the terminator.
void KVX_LineLabel(char* label, int32_t line) {
    const char* digits = "0123456789abcdef";
    label[0] = digits[(line >> 4) & 15];
    label[1] = digits[line & 15];
    label[2] = 0;
}

// The empty cell's glyphs as one list of two-pixel and one-pixel stores (offsets
// from the cell's top-left pixel, rows SCR_Width apart), made by KVX_InitPattern:
// most cells of a row are empty, and one list for the cell costs far less than
// nine glyphs one by one. The stores are the glyphs' own, all in the one colour.

void KVX_MakeStamp(void) {
    KVX_Scene.pattern.stampPairCount = 0;
    KVX_Scene.pattern.stampSingleCount = 0;
    for (int g = 0; g < KVX_CellChars; g++) {
        uint8_t ch = (uint8_t)KVX_EmptyCell[g];
        for (uint32_t k = Font8x16PairStart[ch]; k < Font8x16PairStart[ch + 1]; k++) {
            KVX_Scene.pattern.stampPairs[KVX_Scene.pattern.stampPairCount++] =
                (uint16_t)(Font8x16PairOffsets[k] + 8 * g);
        }
        for (uint32_t k = Font8x16SingleStart[ch]; k < Font8x16SingleStart[ch + 1]; k++) {
            KVX_Scene.pattern.stampSingles[KVX_Scene.pattern.stampSingleCount++] =
                (uint16_t)(Font8x16SingleOffsets[k] + 8 * g);
        }
    }
    KVX_Scene.pattern.stampReady = true;
}

void KVX_Stamp(uint32_t* cell, uint32_t colour) {
    uint64_t two = (uint64_t)colour << 32 | colour;
    GFX_UNROLL
    for (int k = 0; k < KVX_Scene.pattern.stampPairCount; k++) {
        __builtin_memcpy(cell + KVX_Scene.pattern.stampPairs[k], &two, sizeof two);
    }
    GFX_UNROLL
    for (int k = 0; k < KVX_Scene.pattern.stampSingleCount; k++) {
        cell[KVX_Scene.pattern.stampSingles[k]] = colour;
    }
}

// Compared character by character, so that a row ending early is not read past its end.
bool KVX_IsEmptyCell(const char* text) {
    for (int i = 0; i < KVX_CellChars; i++) {
        if (text[i] != KVX_EmptyCell[i]) {
            return false;
        }
    }
    return true;
}

// A row's text, cell by cell: an empty cell by its stamp, any other glyph by
// glyph, and whatever follows the eighth cell as plain text. The same stores as
// the text drawn glyph by glyph, in one colour, so their order does not matter.
void KVX_DrawRowText(uint32_t* canvas, const char* row, int32_t y, uint32_t colour) {
    int32_t c = 0;
    for (; c < KVX_RowChars; c += KVX_CellChars) {
        int32_t x = KVX_RowTextX + 8 * c;
        if (KVX_IsEmptyCell(row + c)) {
            KVX_Stamp(canvas + y * SCR_Width + x, colour);
            continue;
        }
        char cell[KVX_CellChars + 1];
        int32_t n = 0;
        while (n < KVX_CellChars && row[c + n] != 0) {
            cell[n] = row[c + n];
            n++;
        }
        cell[n] = 0;
        GFX_Text(cell, canvas, x, y, SCR_Width, SCR_Height, colour);
        if (n < KVX_CellChars) {
            return; // the row ended inside this cell
        }
    }
    GFX_Text(row + c, canvas, KVX_RowTextX + 8 * c, y, SCR_Width, SCR_Height, colour);
}

} // namespace

void KVX_SetGenerator(KVX_Generator source) {
    KVX_Scene.pattern.generator = source;
}

// Both generators start at state 1; KVX_Scene keeps each state XOR 1, so that 0 is the start.
void KVX_SetGeneratorState(int host, uint32_t state) {
    (host == KVX_SCOPES_DOS ? KVX_Scene.pattern.dosState : KVX_Scene.pattern.winState) = state ^ 1u;
}

uint32_t KVX_GeneratorState(int host) {
    return (host == KVX_SCOPES_DOS ? KVX_Scene.pattern.dosState : KVX_Scene.pattern.winState) ^ 1u;
}

int KVX_WinRand(void) {
    uint32_t state = KVX_GeneratorState(KVX_SCOPES_WIN) * 214013u + 2531011u;
    KVX_SetGeneratorState(KVX_SCOPES_WIN, state);
    return (int)((state >> 16) & 0x7FFF);
}

void KVX_ResetWinRand(void) {
    KVX_Scene.pattern.winState = 0;
}

int KVX_DosRand(void) {
    uint32_t state = KVX_GeneratorState(KVX_SCOPES_DOS);
    int value = DOSRT_RandStep(&state);
    KVX_SetGeneratorState(KVX_SCOPES_DOS, state);
    return value;
}

void KVX_ResetDosRand(void) {
    KVX_Scene.pattern.dosState = 0;
}

int KVX_FreshGenerator(void) {
    if (KVX_Scene.pattern.generator == KVX_WinRand && KVX_Scene.pattern.winState == 0) {
        return KVX_SCOPES_WIN;
    }
    if (KVX_Scene.pattern.generator == KVX_DosRand && KVX_Scene.pattern.dosState == 0) {
        return KVX_SCOPES_DOS;
    }
    return -1;
}

void KVX_UseHost(int host) {
    KVX_UseScopes(host);
    KVX_ResetWinRand();
    KVX_ResetDosRand();
    KVX_SetGenerator(host == KVX_SCOPES_DOS ? KVX_DosRand : KVX_WinRand);
}

int KVX_InitPattern(void) {
    KVX_MakeStamp();
    for (int r = 0; r < KVX_PatternCount; r++) {
        PatternRows[r] = NULL; // see KVX_Init: nothing of an earlier set-up is still held
    }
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

void KVX_ClearPattern(void) {
    for (int r = 0; r < KVX_PatternCount; r++) {
        PatternRows[r][0] = 0;
    }
}

void KVX_SetPatternRow(int32_t r, const char* text) {
    int32_t n = 0;
    for (; n < KVX_RowChars && text[n] != 0; n++) {
        PatternRows[r][n] = text[n];
    }
    PatternRows[r][n] = 0;
}

void KVX_FreePattern(void) {
    for (int r = 0; r < KVX_PatternCount; r++) {
        free(PatternRows[r]);
        PatternRows[r] = NULL;
    }
}

int32_t KVX_PatternLine(float seconds) {
    return KVX_LineOf(seconds);
}

void KVX_RebuildPattern(void) {
    for (int r = 0; r < KVX_PatternCount; r++) {
        KVX_BuildRow(PatternRows[r]);
    }
}

void KVX_UpdatePattern(float seconds) {
    if ((KVX_LineOf(seconds) & 63) == 0) {
        KVX_RebuildPattern();
    }
}

void KVX_DrawPatternBackground(uint32_t* canvas) {
    // The last row is left alone: no part of the screen paints it.
    GFX_FillSpan(canvas + KVX_ViewTop * SCR_Width, KVX_ViewColour,
                 SCR_Width * (SCR_Height - KVX_ViewTop - 1));
    const KVX_Area& bar = KVX_Bar;
    GFX_FillRect(canvas, bar.x, bar.y, bar.w, bar.h, KVX_BarColour);
    GFX_Bevel(canvas, bar.x, bar.y, bar.w, bar.h, 1);
}

void KVX_DrawPatternText(uint32_t* canvas, float seconds) {
    for (int32_t i = 0; i < KVX_ViewLines; i++) {
        KVX_DrawPatternLine(canvas, seconds, i);
    }
}

void KVX_DrawPatternLine(uint32_t* canvas, float seconds, int32_t line) {
    int32_t y = KVX_LineTop(line);
    int32_t idx = (KVX_LineOf(seconds) + line) & 63;
    uint32_t colour = (idx & 3) == 0 ? KVX_White : KVX_Pale;
    char label[3];
    KVX_LineLabel(label, idx);
    GFX_Text(label, canvas, KVX_LineNumberX, y, SCR_Width, SCR_Height, colour);
    GFX_Text(label, canvas, KVX_LineNumberRightX, y, SCR_Width, SCR_Height, colour);
    if (KVX_Scene.pattern.stampReady) {
        KVX_DrawRowText(canvas, PatternRows[idx], y, KVX_Pale);
    } else {
        GFX_Text(PatternRows[idx], canvas, KVX_RowTextX, y, SCR_Width, SCR_Height, KVX_Pale);
    }
}

// Every glyph of a line lies in its 16 rows (the text is clipped at the right
// edge, so nothing wraps onto the next row).
int32_t KVX_PatternLineBottom(int32_t line) {
    return KVX_LineTop(line) + 16;
}

void KVX_DrawPattern(uint32_t* canvas, float seconds) {
    KVX_DrawPatternBackground(canvas);
    KVX_DrawPatternText(canvas, seconds);
}
