// The eight oscilloscope boxes: a pure function of the time, with every sine
// evaluated afresh each frame. The arithmetic is evaluated exactly as written
// (the library is built without floating-point contraction), because a fused
// multiply-add would move trace pixels where 22 x sine lies next to a whole number.
#include "core/gfx.h"
#include "scene/kvx.h"

#include <math.h>

int KVX_ScopeVariant = KVX_SCOPES_DEFAULT;

namespace {

const float ScopeFreq[8] = {3.0f, 2.2f, 1.3f, 6.8f, 0.1f, 2.3f, 15.4f, 2.3f};
const float ScopeSpeed[8] = {1.0f, 2.2f, 4.3f, 1.6f, 6.1f, 8.3f, 4.4f, 7.3f};

constexpr uint32_t KVX_ScopeInside = 0x00000000;
constexpr uint32_t KVX_Trace = 0xFFFFFFFF;
constexpr double KVX_PhaseStep = 6.2831;
constexpr float KVX_Amplitude = 22.0f;

// Row offset of one sample from the box's centre row, truncated toward zero.
int32_t KVX_TraceOffset(double phase) {
    if (KVX_ScopeVariant == KVX_SCOPES_DOS) {
        return (int32_t)((double)KVX_Amplitude * sin(phase));
    }
    float s = (float)sin(phase);
    return (int32_t)((double)KVX_Amplitude * (double)s);
}

void KVX_DrawScope(uint32_t* canvas, int32_t e, int32_t x, int32_t y, float seconds) {
    GFX_FillRect(canvas, x, y, 64, 45, KVX_ScopeInside);
    GFX_Bevel(canvas, x, y, 65, 45, 0);
    double turn = (double)seconds * (double)ScopeSpeed[e];
    double cycle = (double)ScopeFreq[e] * KVX_PhaseStep;
    uint32_t* centre = canvas + (y + 22) * SCR_Width + x + 2;
    for (int32_t k = 0; k < 64; k++) {
        double phase = turn + cycle * (double)k / 64.0;
        centre[KVX_TraceOffset(phase) * SCR_Width + k] = KVX_Trace;
    }
}

} // namespace

void KVX_DrawScopes(uint32_t* canvas, float seconds) {
    for (int32_t i = 0; i < 2; i++) {
        for (int32_t j = 0; j < 4; j++) {
            KVX_DrawScope(canvas, 4 * i + j, 2 + 72 * j, 80 + 67 * i, seconds);
        }
    }
}
