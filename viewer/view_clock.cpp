// The clock of the scene and the frame-rate measurement, as the Windows program
// forms them, on a millisecond clock that the host supplies.
#include "view.h"

#include <stdio.h>

static uint32_t VIEW_NoClock(void) {
    return 0;
}

uint32_t (*VIEW_Clock)(void) = VIEW_NoClock;

int VIEW_ShowFps = 0;
int32_t VIEW_FrameCount = 0;
uint32_t VIEW_FpsTick = 0;
float VIEW_Fps = 0.0f;

float VIEW_SceneTime(uint32_t nowMs, uint32_t startMs) {
    uint32_t elapsed = nowMs - startMs;
    return (float)(elapsed / 1000.0);
}

void VIEW_FpsStart(void) {
    VIEW_FpsTick = VIEW_Clock();
    VIEW_FrameCount = 0;
}

void VIEW_FpsFrame(void) {
    // Counting stops at the top instead of overflowing: only a window of months
    // with the overlay off gets there.
    if (VIEW_FrameCount < INT32_MAX)
        VIEW_FrameCount++;
    if (!VIEW_ShowFps)
        return;
    // The age of the window as an unsigned difference, so that a wrap of the
    // millisecond clock neither ends a window early nor stretches it.
    if (VIEW_Clock() - VIEW_FpsTick > 1000u) {
        uint32_t elapsed = VIEW_Clock() - VIEW_FpsTick;
        // Widened so that a long stretch with the overlay off (the count runs on)
        // cannot overflow the product.
        float frames = (float)((int64_t)VIEW_FrameCount * 1000);
        VIEW_Fps = frames / (float)elapsed;
        VIEW_FrameCount = 0;
        VIEW_FpsTick = VIEW_Clock();
    }
}

void VIEW_ToggleFps(void) {
    VIEW_ShowFps = VIEW_ShowFps ? 0 : 1;
}

void VIEW_FpsText(char* text, size_t size) {
    snprintf(text, size, "%3.1f fps", (double)VIEW_Fps);
}
