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

// Runs from this length on go out as one string store. On the DOS machine a store loop
// costs a few instructions a pixel and the string store one step a pixel from a few pixels on
// (an emulator such as DOSBox counts instructions); elsewhere short runs do not repay its start.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#if defined(__i386__) && !__STDC_HOSTED__
constexpr uint32_t GFX_StringFrom = 8;
#else
constexpr uint32_t GFX_StringFrom = 1024;
#endif
#endif

void GFX_FillSpan(uint32_t* dst, uint32_t colour, uint32_t count) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    // For long runs (the bands of whole rows) the string store is the fastest
    // block fill on x86, from the Pentium to now.
    if (count >= GFX_StringFrom) {
        __asm__ volatile("rep stosl" : "+D"(dst), "+c"(count) : "a"(colour) : "memory");
        return;
    }
#endif
    for (uint32_t i = 0; i < count; i++) {
        dst[i] = colour;
    }
}

void GFX_CopySpan(uint32_t* dst, const uint32_t* src, uint32_t count) {
#if defined(__i386__) && !__STDC_HOSTED__
    // The DOS runtime's memcpy is a loop of several instructions a word.
    __asm__ volatile("rep movsl" : "+D"(dst), "+S"(src), "+c"(count) : : "memory");
#else
    memcpy(dst, src, (size_t)count * 4);
#endif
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

namespace {

// An unclipped glyph: only its set pixels are written, with no test per bit.
// In the canvas, runs of pixels go out two at a time.
inline void GFX_Ink(uint32_t* cell, uint8_t ch, int32_t stride, uint32_t colour) {
    if (stride == SCR_Width) {
        uint64_t two = (uint64_t)colour << 32 | colour;
        GFX_UNROLL
        for (uint32_t k = Font8x16PairStart[ch]; k < Font8x16PairStart[ch + 1]; k++) {
            __builtin_memcpy(cell + Font8x16PairOffsets[k], &two, sizeof two);
        }
        GFX_UNROLL
        for (uint32_t k = Font8x16SingleStart[ch]; k < Font8x16SingleStart[ch + 1]; k++) {
            cell[Font8x16SingleOffsets[k]] = colour;
        }
        return;
    }
    for (uint32_t k = Font8x16PixelStart[ch]; k < Font8x16PixelStart[ch + 1]; k++) {
        uint32_t p = Font8x16Pixels[k];
        cell[(p >> 3) * stride + (p & 7)] = colour;
    }
}

} // namespace

void GFX_Glyph(uint32_t* canvas, uint8_t ch, int32_t x, int32_t y, int32_t clipW, int32_t clipH,
               uint32_t colour) {
    // Clipping is decided once for the whole glyph.
    int64_t gx = x, gy = y;
    if (gx >= 0 && gy >= 0 && gx + 8 <= clipW && gy + 16 <= clipH) {
        GFX_Ink(canvas + gy * clipW + gx, ch, clipW, colour);
        return;
    }
    // Partly visible: columns i0..i1-1 and rows j0..j1-1 of the cell.
    int64_t i0 = gx < 0 ? -gx : 0, i1 = (int64_t)clipW - gx;
    int64_t j0 = gy < 0 ? -gy : 0, j1 = (int64_t)clipH - gy;
    if (i1 > 8)
        i1 = 8;
    if (j1 > 16)
        j1 = 16;
    if (i0 >= i1 || j0 >= j1) {
        return;
    }
    const uint8_t* rows = Font8x16 + 16 * ch;
    // Bits outside the visible columns are masked off once for every row.
    uint32_t keep = (0xFFu >> i0) & (0xFFu << (8 - i1));
    for (int64_t j = j0; j < j1; j++) {
        uint32_t* line = canvas + (gy + j) * clipW + (gx + i0);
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
    // Glyphs only move right: once one starts at or past the right edge, so do
    // all the rest.
    bool rowsInside = y >= 0 && (int64_t)y + 16 <= clipH;
    for (int64_t gx = x; *text != 0 && gx < clipW; text++, gx += 8) {
        uint8_t ch = (uint8_t)*text;
        if (rowsInside && gx >= 0 && gx + 8 <= clipW) {
            GFX_Ink(canvas + (int64_t)y * clipW + gx, ch, clipW, colour);
        } else {
            GFX_Glyph(canvas, ch, (int32_t)gx, y, clipW, clipH, colour);
        }
    }
}
