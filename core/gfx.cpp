// Drawing core. The area operations write exactly the pixels they are asked to,
// through one linear index, with no clipping: the scene's layout relies on
// outline pixels of full-width frames wrapping onto the neighbouring rows.
// Only glyphs clip, and they decide the clipping once per glyph.
#include "core/gfx.h"

#include <string.h>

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
    for (int32_t i = 0; i < w; i++) {
        above[i] = GFX_Black;
        top[i] = topLeft;
        bottom[i] = bottomRight;
        below[i] = GFX_Black;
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

void GFX_FillSpan(uint32_t* dst, uint32_t colour, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        dst[i] = colour;
    }
}

void GFX_FillRect(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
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

void GFX_Glyph(uint32_t* canvas, uint8_t ch, int32_t x, int32_t y, int32_t clipW, int32_t clipH,
               uint32_t colour) {
    // Visible part of the 8 x 16 cell: columns i0..i1-1 and rows j0..j1-1.
    int64_t gx = x, gy = y;
    int32_t i0 = gx < 0 ? (int32_t)(gx < -8 ? 8 : -gx) : 0;
    int32_t j0 = gy < 0 ? (int32_t)(gy < -16 ? 16 : -gy) : 0;
    int64_t rightRoom = (int64_t)clipW - gx, bottomRoom = (int64_t)clipH - gy;
    int32_t i1 = rightRoom >= 8 ? 8 : (rightRoom < 0 ? 0 : (int32_t)rightRoom);
    int32_t j1 = bottomRoom >= 16 ? 16 : (bottomRoom < 0 ? 0 : (int32_t)bottomRoom);
    if (i0 >= i1 || j0 >= j1) {
        return;
    }
    const uint8_t* rows = Font8x16 + 16 * ch;
    // Bits outside the visible columns are masked off once, for every row; the
    // remaining bits are shifted so that bit 7 is the first visible column.
    uint32_t keep = (0xFFu >> i0) & (0xFFu << (8 - i1));
    uint32_t* line = canvas + (gy + j0) * clipW + (gx + i0);
    for (int32_t j = j0; j < j1; j++, line += clipW) {
        uint32_t bits = ((rows[j] & keep) << i0) & 0xFFu;
        for (int32_t i = 0; bits != 0; i++, bits = (bits << 1) & 0xFFu) {
            if (bits & 0x80u) {
                line[i] = colour;
            }
        }
    }
}

void GFX_Text(const char* text, uint32_t* canvas, int32_t x, int32_t y, int32_t clipW,
              int32_t clipH, uint32_t colour) {
    for (const uint8_t* p = (const uint8_t*)text; *p != 0; p++, x += 8) {
        GFX_Glyph(canvas, *p, x, y, clipW, clipH, colour);
    }
}
