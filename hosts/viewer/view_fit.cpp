// Window and letterbox geometry, the scaler and the pausable clock: whole-number
// scaling keeps every scene pixel an equal square block.
#include "view.h"

#include "core/gfx.h"
#include "hosts/meter/meter.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

int VIEW_ParseWindowId(const char* text, unsigned long* id) {
    // strtoull itself would take leading blanks and a sign (and negate).
    if (text[0] < '0' || text[0] > '9')
        return 0;
    char* end;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull)
        return 0;
    *id = (unsigned long)value;
    return 1;
}

int VIEW_ScaleFor(int w, int h) {
    int sx = w / SCR_Width;
    int sy = h / SCR_Height;
    int s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

VIEW_Rect VIEW_FitRect(int w, int h) {
    VIEW_Rect r;
    if (w >= SCR_Width && h >= SCR_Height) {
        int s = VIEW_ScaleFor(w, h);
        r.w = SCR_Width * s;
        r.h = SCR_Height * s;
    } else if ((int64_t)w * SCR_Height <= (int64_t)h * SCR_Width) {
        r.w = w;
        r.h = (int)((int64_t)w * SCR_Height / SCR_Width);
    } else {
        r.w = (int)((int64_t)h * SCR_Width / SCR_Height);
        r.h = h;
    }
    if (r.w < 0)
        r.w = 0;
    if (r.h < 0)
        r.h = 0;
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// One output row of a whole factor s: each scene pixel s times.
static void VIEW_WidenRow(const uint32_t* src, uint32_t* dst, int s) {
    if (s == 1) {
        memcpy(dst, src, (size_t)SCR_Width * sizeof *dst);
        return;
    }
    if (s == 2) {
        for (int x = 0; x < SCR_Width; x++) {
            dst[2 * x] = src[x];
            dst[2 * x + 1] = src[x];
        }
        return;
    }
    for (int x = 0; x < SCR_Width; x++, dst += s)
        for (int k = 0; k < s; k++)
            dst[k] = src[x];
}

void VIEW_Scale(const uint32_t* scene, uint32_t* out, int pitch, VIEW_Rect to) {
    if (to.w <= 0 || to.h <= 0)
        return;
    uint32_t* origin = out + (size_t)to.y * (size_t)pitch + to.x;
    int s = to.w / SCR_Width;
    if (s >= 1 && to.w == SCR_Width * s && to.h == SCR_Height * s) {
        // Each scene row is widened once and the copies of it are memcpy'd: the
        // output's pixels are written once each, the scene's read once.
        const size_t rowBytes = (size_t)to.w * sizeof *out;
        for (int y = 0; y < SCR_Height; y++) {
            uint32_t* first = origin + (size_t)y * (size_t)s * (size_t)pitch;
            VIEW_WidenRow(scene + (size_t)y * SCR_Width, first, s);
            for (int k = 1; k < s; k++)
                memcpy(first + (size_t)k * (size_t)pitch, first, rowBytes);
        }
        return;
    }
    // Smaller than the scene (or any other size): output pixel i takes scene
    // pixel floor(i * scene / output), the same as the renderers' nearest filter.
    for (int y = 0; y < to.h; y++) {
        const uint32_t* src = scene + (size_t)((int64_t)y * SCR_Height / to.h) * SCR_Width;
        uint32_t* dst = origin + (size_t)y * (size_t)pitch;
        for (int x = 0; x < to.w; x++)
            dst[x] = src[(int64_t)x * SCR_Width / to.w];
    }
}

// ---- The clock ----

// 1/60 s in the scene's milliseconds, for k frames, rounded to the millisecond.
static int64_t VIEW_StepMs(int32_t k) {
    int64_t t = (int64_t)k * 1000;
    return t >= 0 ? (t + 30) / 60 : -((-t + 30) / 60);
}

void VIEW_ClockStart(VIEW_Clock* clock, uint32_t nowMs) {
    memset(clock, 0, sizeof *clock);
    clock->startMs = nowMs;
}

float VIEW_ClockTime(const VIEW_Clock* clock, uint32_t nowMs) {
    if (!clock->paused)
        return METER_SceneTime(nowMs, clock->startMs);
    // Whole frames of exactly 1/60 s from the time of the pause.
    double t = (double)clock->heldMs / 1000.0 + (double)clock->steps / 60.0;
    return t > 0 ? (float)t : 0.0f;
}

void VIEW_ClockPause(VIEW_Clock* clock, uint32_t nowMs) {
    if (!clock->paused) {
        clock->heldMs = nowMs - clock->startMs;
        clock->steps = 0;
        clock->paused = 1;
        return;
    }
    int64_t ms = (int64_t)clock->heldMs + VIEW_StepMs(clock->steps);
    if (ms < 0)
        ms = 0;
    clock->startMs = nowMs - (uint32_t)ms;
    clock->paused = 0;
}

void VIEW_ClockStep(VIEW_Clock* clock, int frames) {
    if (!clock->paused)
        return;
    int32_t steps = clock->steps + frames;
    // Not before 0: the first step back that would cross it stays at 0.
    if ((double)clock->heldMs / 1000.0 + (double)steps / 60.0 < 0)
        steps = -(int32_t)(((int64_t)clock->heldMs * 60) / 1000);
    clock->steps = steps;
}
