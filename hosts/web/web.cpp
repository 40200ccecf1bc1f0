// The web page's host. Everything here is plain arithmetic on the canvas so that
// the native tests can drive it exactly as the page does.
#include "hosts/web/web.h"

#include <stdlib.h>
#include <string.h>

#include "core/gfx.h"
#include "hosts/meter/meter.h"
#include "scene/tools.h"
#include "hosts/shot/number.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

uint32_t* WEB_Canvas;
uint8_t* WEB_Rgba;
int WEB_Convert = 1;

static const uint32_t WEB_PixelCount = uint32_t(SCR_Width) * uint32_t(SCR_Height);

int WEB_Init(int host, uint32_t tickMs) {
    WEB_Canvas = static_cast<uint32_t*>(malloc(WEB_PixelCount * SCR_Bpp / 8));
    WEB_Rgba = static_cast<uint8_t*>(malloc(WEB_PixelCount * 4));
    if (WEB_Canvas == nullptr || WEB_Rgba == nullptr) {
        return 0;
    }
    memset(WEB_Canvas, 0, WEB_PixelCount * SCR_Bpp / 8);
    WEB_ToRgba(WEB_Canvas, WEB_Rgba, WEB_PixelCount);
    KVX_UseHost(host == WEB_HOST_DOS ? KVX_SCOPES_DOS : KVX_SCOPES_WIN);
    if (!KVX_Init()) {
        return 0;
    }
    METER_Start(tickMs);
    return 1;
}

uint8_t* WEB_Pixels(void) {
    return WEB_Rgba;
}

// The overlay and the RGBA picture over the scene in the canvas.
static void WEB_Overlay(uint32_t tickMs) {
    METER_Frame(tickMs);
    METER_Draw(WEB_Canvas, SCR_Width, SCR_Height);
    if (WEB_Convert) {
        WEB_ToRgba(WEB_Canvas, WEB_Rgba, WEB_PixelCount);
    }
}

uint32_t* WEB_Words(void) {
    return WEB_Canvas;
}

void WEB_UseRgba(int on) {
    WEB_Convert = on != 0;
}

void WEB_Frame(uint32_t elapsedMs, uint32_t tickMs) {
    KVX_Render(WEB_Canvas, METER_SceneTime(elapsedMs, 0));
    WEB_Overlay(tickMs);
}

// The still's scene as first painted, and its time.
static uint32_t* WEB_StillScene;
static float WEB_StillTime;

void WEB_Still(double seconds, uint32_t tickMs) {
    const float t = static_cast<float>(seconds);
    if (WEB_StillScene != nullptr && t == WEB_StillTime) {
        memcpy(WEB_Canvas, WEB_StillScene, WEB_PixelCount * 4);
    } else {
        KVX_Render(WEB_Canvas, t);
        if (WEB_StillScene == nullptr) {
            WEB_StillScene = static_cast<uint32_t*>(malloc(WEB_PixelCount * 4));
        }
        if (WEB_StillScene != nullptr) {
            memcpy(WEB_StillScene, WEB_Canvas, WEB_PixelCount * 4);
            WEB_StillTime = t;
        }
    }
    WEB_Overlay(tickMs);
}

void WEB_WarmUp(double seconds, double fps) {
    KVX_WarmUp(static_cast<float>(seconds), fps);
}

// The text the page reads next, one byte more than it holds for strtod's terminator.
static char* WEB_Text;
static uint32_t WEB_TextRoom;

char* WEB_TextSpace(uint32_t length) {
    if (length > (1u << 24)) {
        return nullptr; // more than the page's whole memory
    }
    if (length >= WEB_TextRoom) {
        free(WEB_Text);
        WEB_TextRoom = 0;
        WEB_Text = static_cast<char*>(malloc(size_t(length) + 1));
        if (WEB_Text == nullptr) {
            return nullptr;
        }
        WEB_TextRoom = length + 1;
    }
    WEB_Text[length] = 0;
    return WEB_Text;
}

double WEB_ReadSeconds(const char* text, uint32_t length) {
    float seconds;
    return number::ReadSeconds(text, length, &seconds) ? seconds : -1;
}

double WEB_ReadRate(const char* text, uint32_t length) {
    double rate;
    return number::ReadRate(text, length, &rate) ? rate : -1;
}

// The canvas as last handed over by WEB_ChangedRows.
static uint32_t* WEB_Handed;

// Whether two rows hold the same pixels (SCR_Width is a multiple of four).
static bool WEB_SameRow(const uint32_t* a, const uint32_t* b) {
#if defined(__wasm_simd128__)
    v128_t differ = wasm_i32x4_splat(0);
    for (int32_t x = 0; x < SCR_Width; x += 4) {
        differ = wasm_v128_or(differ, wasm_v128_xor(wasm_v128_load(a + x), wasm_v128_load(b + x)));
    }
    return !wasm_v128_any_true(differ);
#else
    return memcmp(a, b, SCR_Width * 4u) == 0;
#endif
}

// The band from the first row that differs to the last: the frame's changes lie
// in a few bands (the overlay, the oscilloscopes, the pattern view when its line
// moves), and one band makes one upload.
uint32_t WEB_ChangedRows(void) {
    const uint32_t all = uint32_t(SCR_Height) << 16;
    if (WEB_Handed == nullptr) {
        WEB_Handed = static_cast<uint32_t*>(malloc(WEB_PixelCount * 4));
        if (WEB_Handed != nullptr) {
            memcpy(WEB_Handed, WEB_Canvas, WEB_PixelCount * 4);
        }
        return all;
    }
    int32_t top = 0, bottom = SCR_Height;
    while (top < bottom &&
           WEB_SameRow(WEB_Canvas + top * SCR_Width, WEB_Handed + top * SCR_Width)) {
        top++;
    }
    while (bottom > top && WEB_SameRow(WEB_Canvas + (bottom - 1) * SCR_Width,
                                       WEB_Handed + (bottom - 1) * SCR_Width)) {
        bottom--;
    }
    memcpy(WEB_Handed + top * SCR_Width, WEB_Canvas + top * SCR_Width,
           uint32_t(bottom - top) * SCR_Width * 4u);
    return uint32_t(top) | uint32_t(bottom) << 16;
}

void WEB_ToggleFps(void) {
    METER_Toggle();
}

// One 32-bit store per pixel: in memory R, G, B, A is the little-endian word
// 0xAABBGGRR, so red and blue trade places and alpha becomes 255. Plain integer
// operations on whole words, which the compiler turns into vector operations where
// the target has them (WebAssembly SIMD): the same bits either way.
void WEB_ToRgba(const uint32_t* src, uint8_t* dst, uint32_t count) {
    // The two never overlap: without saying so every store might change src.
    const uint32_t* __restrict in = src;
    uint8_t* __restrict out = dst;
    size_t i = 0;
#if defined(__wasm_simd128__)
    // Four pixels a step: bytes B, G, R, A become R, G, B and then alpha is set,
    // the same bits as the word form below.
    const v128_t alpha = wasm_i32x4_splat((int32_t)0xFF000000u);
    for (; i + 4 <= count; i += 4) {
        v128_t v = wasm_v128_load(in + i);
        v = wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        wasm_v128_store(out + 4 * i, wasm_v128_or(v, alpha));
    }
#endif
    for (; i < count; i++) {
        uint32_t p = in[i];
        uint32_t rgba = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
        memcpy(out + 4 * i, &rgba, 4);
    }
}
