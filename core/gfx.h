// Drawing core: the canvas settings, the area primitives and the bitmap font.
// Every operation takes a pointer to the canvas's first pixel; pixels are 32-bit
// words 0xAARRGGBB, rows SCR_Width pixels apart with no gap between them.
#ifndef CORE_GFX_H
#define CORE_GFX_H

#include <stdint.h>

// Screen settings, fixed at build time.
constexpr int32_t SCR_Width = 640;
constexpr int32_t SCR_Height = 480;
constexpr int32_t SCR_Bpp = 32;

// 256 glyphs of 8 x 16 pixels, 16 bytes each, bit 7 = leftmost pixel.
extern const uint8_t Font8x16[256 * 16];
// The same font as lists of set pixels (row * 8 + column), glyph n's from
// Font8x16Pixels[Font8x16PixelStart[n]] up to Font8x16PixelStart[n + 1].
extern const uint16_t Font8x16PixelStart[257];
extern const uint8_t Font8x16Pixels[];
// The same pixels as two-pixel and one-pixel stores into the canvas (rows
// SCR_Width apart), as offsets from the glyph's top-left pixel.
extern const uint16_t Font8x16PairStart[257];
extern const uint16_t Font8x16PairOffsets[];
extern const uint16_t Font8x16SingleStart[257];
extern const uint16_t Font8x16SingleOffsets[];

// Stores colour into dst[0] .. dst[count - 1]; no clipping.
void GFX_FillSpan(uint32_t* dst, uint32_t colour, uint32_t count);
// Copies src[0] .. src[count - 1] to dst; the two do not overlap.
void GFX_CopySpan(uint32_t* dst, const uint32_t* src, uint32_t count);
// Fills w x h pixels with top-left corner (x, y); no clipping.
void GFX_FillRect(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// A 3D frame with a black outline around (x, y, w, h); raised != 0 for raised.
void GFX_Bevel(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, int raised);
// A raised button with its label centred on it.
void GFX_Button(uint32_t* canvas, int32_t x, int32_t y, int32_t w, int32_t h, const char* label);
// One glyph, clipped pixel by pixel to clipW x clipH (clipW is also the row stride).
void GFX_Glyph(uint32_t* canvas, uint8_t ch, int32_t x, int32_t y, int32_t clipW, int32_t clipH,
               uint32_t colour);
// A zero-terminated string, left to right with an advance of 8 pixels, clipped.
void GFX_Text(const char* text, uint32_t* canvas, int32_t x, int32_t y, int32_t clipW,
              int32_t clipH, uint32_t colour);

// Before a loop over a glyph's stores: unrolled four times, which neither compiler
// does by itself for a count it cannot see, and WebAssembly engines do not do at all.
#if defined(__clang__)
#define GFX_UNROLL _Pragma("clang loop unroll_count(4)")
#elif defined(__GNUC__)
#define GFX_UNROLL _Pragma("GCC unroll 4")
#else
#define GFX_UNROLL
#endif

#endif
