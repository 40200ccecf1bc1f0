// The web page's host. Everything here is plain arithmetic on the canvas so that
// the native tests can drive it exactly as the page does.
#include "web/web.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/gfx.h"
#include "scene/kvx.h"

uint32_t* WEB_Canvas;
uint8_t* WEB_Rgba;
int WEB_ShowFps;
uint32_t WEB_FrameCount;
uint32_t WEB_FpsTick;
float WEB_Fps;

static const uint32_t WEB_PixelCount = uint32_t(SCR_Width) * uint32_t(SCR_Height);

int WEB_Init(int host, uint32_t tickMs) {
    WEB_Canvas = static_cast<uint32_t*>(malloc(WEB_PixelCount * SCR_Bpp / 8));
    WEB_Rgba = static_cast<uint8_t*>(malloc(WEB_PixelCount * 4));
    if (WEB_Canvas == nullptr || WEB_Rgba == nullptr) {
        return 0;
    }
    memset(WEB_Canvas, 0, WEB_PixelCount * SCR_Bpp / 8);
    WEB_ToRgba(WEB_Canvas, WEB_Rgba, WEB_PixelCount);
    KVX_ScopeVariant = host == WEB_HOST_DOS ? KVX_SCOPES_DOS : KVX_SCOPES_WIN;
    if (!KVX_Init()) {
        return 0;
    }
    WEB_FpsTick = tickMs;
    WEB_FrameCount = 0;
    return 1;
}

uint8_t* WEB_Pixels(void) {
    return WEB_Rgba;
}

float WEB_SceneTime(uint32_t elapsedMs) {
    return static_cast<float>(elapsedMs / 1000.0);
}

static void WEB_Show(float seconds, uint32_t tickMs) {
    KVX_Render(WEB_Canvas, seconds);
    WEB_CountFrame(tickMs);
    if (WEB_ShowFps) {
        WEB_DrawFps(WEB_Canvas);
    }
    WEB_ToRgba(WEB_Canvas, WEB_Rgba, WEB_PixelCount);
}

void WEB_Frame(uint32_t elapsedMs, uint32_t tickMs) {
    WEB_Show(WEB_SceneTime(elapsedMs), tickMs);
}

void WEB_Still(double seconds, uint32_t tickMs) {
    WEB_Show(static_cast<float>(seconds), tickMs);
}

void WEB_CountFrame(uint32_t tickMs) {
    // Unsigned, so that a page left without the overlay for a very long time
    // wraps the count instead of overflowing it.
    WEB_FrameCount++;
    if (!WEB_ShowFps) {
        return;
    }
    // A window lasts at least 1001 ms; the differences are unsigned so that a
    // wrap of the millisecond clock still gives the true elapsed time.
    uint32_t elapsed = tickMs - WEB_FpsTick;
    if (elapsed > 1000) {
        float frames = static_cast<float>(static_cast<double>(WEB_FrameCount) * 1000.0);
        WEB_Fps = frames / static_cast<float>(elapsed);
        WEB_FrameCount = 0;
        WEB_FpsTick = tickMs;
    }
}

void WEB_DrawFps(uint32_t* canvas) {
    char text[32];
    snprintf(text, sizeof text, "%3.1f fps", static_cast<double>(WEB_Fps));
    GFX_Text(text, canvas, 0, 0, SCR_Width, SCR_Height, 0xFFFFFFFF);
}

void WEB_ToggleFps(void) {
    WEB_ShowFps = WEB_ShowFps ? 0 : 1;
}

void WEB_ToRgba(const uint32_t* src, uint8_t* dst, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        uint32_t p = src[i];
        dst[4 * i + 0] = static_cast<uint8_t>(p >> 16);
        dst[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        dst[4 * i + 2] = static_cast<uint8_t>(p);
        dst[4 * i + 3] = 0xFF;
    }
}
