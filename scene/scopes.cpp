// The oscilloscope boxes (KVX_Scopes, scene/layout.h): a pure function of the time. The arithmetic
// is evaluated exactly as written (the library is built without floating-point contraction),
// because a fused multiply-add would move trace pixels where 22 x sine lies next to a whole number.
#include "core/gfx.h"
#include "scene/parts.h"

#include <math.h>

namespace {

constexpr uint32_t KVX_ScopeInside = 0x00000000;
constexpr uint32_t KVX_Trace = 0xFFFFFFFF;
constexpr double KVX_PhaseStep = 6.2831;
constexpr float KVX_Amplitude = (float)KVX_TraceReach;

// Each band's top row, worked out once from the layout.
struct KVX_BandTops {
    int32_t y[KVX_ScopeCount];
};
constexpr KVX_BandTops KVX_MakeBandTops() {
    KVX_BandTops t = {};
    for (int32_t b = 0; b < KVX_ScopeBands; b++) {
        t.y[b] = KVX_ScopeBandY(b);
    }
    return t;
}
constexpr KVX_BandTops KVX_Bands = KVX_MakeBandTops();

// Row offset of a sample whose sine is s, truncated toward zero, in the
// arithmetic of the selected program.
int32_t KVX_OffsetOf(double s) {
    if (KVX_ScopeVariant() == KVX_SCOPES_DOS) {
        return (int32_t)((double)KVX_Amplitude * s);
    }
    float f = (float)s;
    return (int32_t)((double)KVX_Amplitude * (double)f);
}

// sin(j * pi / 32), j = 0 .. 63, each to the nearest double.
const double KVX_SinTable[64] = {
    0.0,
    0.0980171403295606,
    0.19509032201612828,
    0.2902846772544624,
    0.3826834323650898,
    0.47139673682599764,
    0.5555702330196022,
    0.6343932841636455,
    0.7071067811865476,
    0.773010453362737,
    0.8314696123025452,
    0.881921264348355,
    0.9238795325112867,
    0.9569403357322088,
    0.9807852804032304,
    0.9951847266721969,
    1.0,
    0.9951847266721969,
    0.9807852804032304,
    0.9569403357322088,
    0.9238795325112867,
    0.881921264348355,
    0.8314696123025452,
    0.773010453362737,
    0.7071067811865476,
    0.6343932841636455,
    0.5555702330196022,
    0.47139673682599764,
    0.3826834323650898,
    0.2902846772544624,
    0.19509032201612828,
    0.0980171403295606,
    0.0,
    -0.0980171403295606,
    -0.19509032201612828,
    -0.2902846772544624,
    -0.3826834323650898,
    -0.47139673682599764,
    -0.5555702330196022,
    -0.6343932841636455,
    -0.7071067811865476,
    -0.773010453362737,
    -0.8314696123025452,
    -0.881921264348355,
    -0.9238795325112867,
    -0.9569403357322088,
    -0.9807852804032304,
    -0.9951847266721969,
    -1.0,
    -0.9951847266721969,
    -0.9807852804032304,
    -0.9569403357322088,
    -0.9238795325112867,
    -0.881921264348355,
    -0.8314696123025452,
    -0.773010453362737,
    -0.7071067811865476,
    -0.6343932841636455,
    -0.5555702330196022,
    -0.47139673682599764,
    -0.3826834323650898,
    -0.2902846772544624,
    -0.19509032201612828,
    -0.0980171403295606,
};

// sin x and cos x for |x| < 2^20, each to within 2^-49: x = n * pi/32 + r with
// |r| <= pi/64 (n * Step1 is exact for n < 2^24, and so is the subtraction next
// to it), then the angle sums with the table and short Taylor polynomials whose
// dropped terms are below 2^-57. No branch, no library call.
void KVX_QuickSinCos(double x, double* sinX, double* cosX) {
    constexpr double ThirtyTwoOverPi = 10.185916357881302;
    constexpr double Step1 = 0x1.921fb54p-4;        // pi/32 to 29 bits
    constexpr double Step2 = 0x1.10b4611a62633p-34; // pi/32 - Step1
    int32_t n = (int32_t)(x * ThirtyTwoOverPi + (x < 0 ? -0.5 : 0.5));
    double dn = (double)n;
    double r = (x - dn * Step1) - dn * Step2;
    double r2 = r * r;
    double sinR = r * (1.0 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040))));
    double cosR = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320))));
    double sinN = KVX_SinTable[n & 63], cosN = KVX_SinTable[(n + 16) & 63];
    *sinX = sinN * cosR + cosN * sinR;
    *cosX = cosN * cosR - sinN * sinR;
}

// The sine and cosine of each sample's distance from the box's turn,
// cycle * k / 64, which does not change with the time, are in KVX_Scene.scopes.

double KVX_Cycle(int32_t e) {
    return (double)KVX_Scopes[e].frequency * KVX_PhaseStep;
}

double KVX_Step(int32_t e, int32_t k) {
    return KVX_Cycle(e) * (double)k / (double)KVX_ScopeSamples;
}

// The trace offset of a sample whose sine is near s: the same number as the
// offset of the library's sine of the sample's phase, found without calling it
// nearly always. Why it is exact: s and the library's sine both lie within
// `hair` of the true sine of the phase, and the offset is a non-decreasing
// function of the sine (a product and a rounding to float, each rounded, then a
// truncation). When the offsets a hair below and a hair above s agree, every
// sine in between, the library's included, gives that offset. Where they
// differ, the library decides.
int32_t KVX_GuardedOffset(double s, double hair, double phase) {
    int32_t below = KVX_OffsetOf(s - hair);
    if (below == KVX_OffsetOf(s + hair)) {
        return below;
    }
    return KVX_OffsetOf(sin(phase));
}

// The sines of a box's samples without a sine per sample: the phase is
// turn + step_k, rounded, so sin(turn) cos(step_k) + cos(turn) sin(step_k) is
// within 2^-47 of the sine of the unrounded sum, which in turn is within
// |phase| 2^-53 of the sine of the rounded phase that the library sees. The
// hair, (|turn| + |cycle| + 64) 2^-48, is larger than both together, and than
// an x87 rounding a phase differently. Phases of 2^20 and more go to the
// library sample by sample.
void KVX_DrawTrace(uint32_t* canvas, int32_t e, float seconds) {
    double turn = (double)seconds * (double)KVX_Scopes[e].speed;
    double cycle = KVX_Cycle(e);
    const KVX_Scope& box = KVX_Scopes[e];
    uint32_t* centre = canvas + (box.y + KVX_TraceCentre) * SCR_Width + box.x + KVX_TraceLeft;
    double reach = (turn < 0 ? -turn : turn) + cycle;
    if (!(reach < 0x1p20)) {
        for (int32_t k = 0; k < KVX_ScopeSamples; k++) {
            double phase = turn + KVX_Step(e, k);
            centre[KVX_OffsetOf(sin(phase)) * SCR_Width + k] = KVX_Trace;
        }
        return;
    }
    double hair = (reach + (double)KVX_ScopeSamples) * 0x1p-48;
    double sinTurn, cosTurn;
    KVX_QuickSinCos(turn, &sinTurn, &cosTurn);
    for (int32_t k = 0; k < KVX_ScopeSamples; k++) {
        double phase = turn + KVX_Step(e, k);
        double s, c;
        if (KVX_Scene.scopes.stepsReady) {
            s = sinTurn * KVX_Scene.scopes.stepCos[e][k] + cosTurn * KVX_Scene.scopes.stepSin[e][k];
        } else {
            KVX_QuickSinCos(phase, &s, &c);
        }
        centre[KVX_GuardedOffset(s, hair, phase) * SCR_Width + k] = KVX_Trace;
    }
}

void KVX_DrawBox(uint32_t* canvas, int32_t e) {
    int32_t x = KVX_Scopes[e].x, y = KVX_Scopes[e].y;
    GFX_FillRect(canvas, x, y, KVX_ScopeWidth, KVX_ScopeHeight, KVX_ScopeInside);
    GFX_Bevel(canvas, x, y, KVX_ScopeFrameWidth, KVX_ScopeHeight, 0);
}

} // namespace

void KVX_UseScopes(int variant) {
    int chosen = variant == KVX_SCOPES_DOS ? KVX_SCOPES_DOS : KVX_SCOPES_WIN;
    KVX_Scene.scopes.variant = chosen ^ KVX_SCOPES_DEFAULT;
}

int KVX_ScopeVariant(void) {
    return KVX_Scene.scopes.variant ^ KVX_SCOPES_DEFAULT;
}

void KVX_InitScopes(void) {
    for (int32_t e = 0; e < KVX_ScopeCount; e++) {
        for (int32_t k = 0; k < KVX_ScopeSamples; k++) {
            KVX_QuickSinCos(KVX_Step(e, k), &KVX_Scene.scopes.stepSin[e][k],
                            &KVX_Scene.scopes.stepCos[e][k]);
        }
    }
    KVX_Scene.scopes.stepsReady = true;
}

void KVX_DrawScopeBoxes(uint32_t* canvas) {
    for (int32_t e = 0; e < KVX_ScopeCount; e++) {
        KVX_DrawBox(canvas, e);
    }
}

// Each trace lies inside its own box, clear of every other box's frame, so the
// traces may come after all the boxes, as they do after the backdrop.
void KVX_DrawTraceRow(uint32_t* canvas, int32_t band, float seconds) {
    for (int32_t e = 0; e < KVX_ScopeCount; e++) {
        if (KVX_Scopes[e].y == KVX_Bands.y[band]) {
            KVX_DrawTrace(canvas, e, seconds);
        }
    }
}

// A trace's offsets lie within KVX_TraceReach rows of the box's centre row, and
// so inside its rows.
int32_t KVX_TraceRowBottom(int32_t band) {
    return KVX_Bands.y[band] + KVX_ScopeHeight;
}

void KVX_DrawScopes(uint32_t* canvas, float seconds) {
    for (int32_t e = 0; e < KVX_ScopeCount; e++) {
        KVX_DrawBox(canvas, e);
        KVX_DrawTrace(canvas, e, seconds);
    }
}
