// The frame-rate measurement keeps the Windows program's arithmetic. It departs
// only where that would go wrong: a wrap of the millisecond clock, a count that
// would overflow, a product too large for 32 bits. The clock is read once per
// frame, so the window that ends and the one that begins meet exactly.
#include "meter.h"

#include <stdio.h>

#include "core/gfx.h"

int METER_ShowFps = 0;
int32_t METER_FrameCount = 0;
uint32_t METER_FpsTick = 0;
float METER_Fps = 0.0f;

float METER_SceneTime(uint32_t nowMs, uint32_t startMs) {
    uint32_t elapsed = nowMs - startMs;
    return (float)(elapsed / 1000.0);
}

void METER_Start(uint32_t nowMs) {
    METER_FpsTick = nowMs;
    METER_FrameCount = 0;
}

void METER_Frame(uint32_t nowMs) {
    // Counting stops at the top instead of overflowing: only a window of months
    // with the overlay off gets there.
    if (METER_FrameCount < INT32_MAX)
        METER_FrameCount++;
    if (!METER_ShowFps)
        return;
    // The age of the window as an unsigned difference, so that a wrap of the
    // millisecond clock neither ends a window early nor stretches it.
    uint32_t elapsed = nowMs - METER_FpsTick;
    if (elapsed > 1000u) {
        // Widened so that a long stretch with the overlay off (the count runs on)
        // cannot overflow the product.
        float frames = (float)((int64_t)METER_FrameCount * 1000);
        METER_Fps = frames / (float)elapsed;
        METER_Start(nowMs);
    }
}

void METER_Toggle(void) {
    METER_ShowFps = METER_ShowFps ? 0 : 1;
}

void METER_Text(char* text, size_t size) {
    snprintf(text, size, "%3.1f fps", (double)METER_Fps);
}

void METER_Draw(uint32_t* canvas, int32_t clipW, int32_t clipH) {
    if (!METER_ShowFps)
        return;
    char text[32];
    METER_Text(text, sizeof text);
    GFX_Text(text, canvas, 0, 0, clipW, clipH, 0xFFFFFFFF);
}
