// The web page's host. Everything here is plain arithmetic on the canvas so that
// the native tests can drive it exactly as the page does.
#include "web/web.h"

#include <stdlib.h>
#include <string.h>

#include "core/gfx.h"
#include "meter/meter.h"
#include "scene/kvx.h"
#include "tools/warm_up.h"

uint32_t* WEB_Canvas;
uint8_t* WEB_Rgba;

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
    METER_Start(tickMs);
    return 1;
}

uint8_t* WEB_Pixels(void) {
    return WEB_Rgba;
}

static void WEB_Show(float seconds, uint32_t tickMs) {
    KVX_Render(WEB_Canvas, seconds);
    METER_Frame(tickMs);
    METER_Draw(WEB_Canvas, SCR_Width, SCR_Height);
    WEB_ToRgba(WEB_Canvas, WEB_Rgba, WEB_PixelCount);
}

void WEB_Frame(uint32_t elapsedMs, uint32_t tickMs) {
    WEB_Show(METER_SceneTime(elapsedMs, 0), tickMs);
}

void WEB_Still(double seconds, uint32_t tickMs) {
    WEB_Show(static_cast<float>(seconds), tickMs);
}

void WEB_WarmUp(double seconds) {
    float warm;
    if (shot::WarmUpTime(static_cast<float>(seconds), &warm)) {
        KVX_Render(WEB_Canvas, warm);
    }
}

void WEB_ToggleFps(void) {
    METER_Toggle();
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
