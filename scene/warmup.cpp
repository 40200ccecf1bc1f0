// The warm-up: the rows a program running since 0 shows at a later time.
//
// A program rendering fps frames a second since 0 rebuilds the rows on every frame whose line
// is a multiple of 64, and each rebuild takes fresh draws: the rows at a time are those of its
// last rebuild before then. Replaying every rebuild costs time in proportion to the time. But
// a rebuild reads only bits 16 to 20 of its generator's state, and the low 21 bits of a linear
// congruential state evolve on their own, so the rebuilds run through a cycle (orbit.cpp): the
// state before any rebuild is a table entry, the generator jumped ahead by its draw count, and
// at most KVX_OrbitStride - 1 rebuilds walked without writing rows. The number of rebuilds is
// counted a cycle of the view (a window of frames on a line that is a multiple of 64) at a
// time; where the frame times repeat with a period, whole periods are counted at once.
//
// Everything runs in 32-bit integers and doubles: frame numbers and counts are whole doubles
// (exact below 2^53), so nothing calls into a 64-bit division the freestanding runtime lacks.
#include "scene/parts.h"

#include <string.h>

namespace {

// Frame k's time in a run from 0, as a host forms it: in double precision, then single.
float KVX_FrameTime(double k, double fps) {
    return (float)(k / fps);
}

constexpr double KVX_Two31 = 2147483648.0;
constexpr double KVX_Two32 = 4294967296.0;
// The frames a run reaches: beyond this a frame number no longer fits the search below.
constexpr double KVX_FrameLimit = 1099511627776.0; // 2^40

// The whole part of x, 0 <= x < 2^62, by 32-bit conversions only.
double KVX_Floor(double x) {
    double high = (double)(int32_t)(x / KVX_Two31) * KVX_Two31;
    return high + (double)(int32_t)(x - high);
}

// x modulo 2^32, for a whole 0 <= x < 2^53.
uint32_t KVX_Low32(double x) {
    double low = x - KVX_Floor(x / KVX_Two32) * KVX_Two32;
    return low >= KVX_Two31 ? (uint32_t)(int32_t)(low - KVX_Two31) + 0x80000000u
                            : (uint32_t)(int32_t)low;
}

// The float after a positive finite float, and the one before.
float KVX_FloatStep(float x, int32_t by) {
    uint32_t bits;
    memcpy(&bits, &x, sizeof bits);
    bits = (uint32_t)((int32_t)bits + by);
    memcpy(&x, &bits, sizeof bits);
    return x;
}

// The least float time whose line is at least `line` (line >= 1).
float KVX_LineStart(int32_t line) {
    float t = (float)(line / 10.0);
    while (KVX_PatternLine(t) >= line) {
        t = KVX_FloatStep(t, -1);
    }
    while (KVX_PatternLine(t) < line) {
        t = KVX_FloatStep(t, 1);
    }
    return t;
}

// The first frame k with t(k) >= at, searched between frames lo (before at) and hi (not
// before): the largest frame before at is found by steps of halving powers of two.
double KVX_FirstBetween(double lo, double hi, float at, double fps) {
    double step = 1;
    while (step * 2 <= hi - lo) {
        step *= 2;
    }
    double k = lo;
    for (; step >= 1; step /= 2) {
        if (k + step < hi && KVX_FrameTime(k + step, fps) < at) {
            k += step;
        }
    }
    return k + 1;
}

// The first frame whose time is at least `at` (a positive float below 2^28). Frame k's time
// lies within half a float spacing (at most at / 2^23) of k / fps, so the search covers twice
// that spacing either side of at * fps, and the whole range only if that range misses.
double KVX_FirstFrame(float at, double fps) {
    if (!(at > 0)) {
        return 0;
    }
    double spacing = 1.0 / 8388608.0; // 2^-23: twice the spacing of the floats up to 2^0
    for (double top = 1; top <= at; top *= 2) {
        spacing *= 2;
    }
    double lo = (at - spacing) * fps - 2;
    lo = lo > 0 ? KVX_Floor(lo) : 0;
    double hi = KVX_Floor((at + spacing) * fps) + 2;
    if ((lo > 0 && !(KVX_FrameTime(lo, fps) < at)) || KVX_FrameTime(hi, fps) < at) {
        lo = 0;
        hi = KVX_FrameLimit;
    }
    return KVX_FirstBetween(lo, hi, at, fps);
}

// The rebuilds in the cycle of the view that starts at line 64 * cycle: frames on that line
// before frame `stop`.
double KVX_CycleRebuilds(int32_t cycle, double stop, double fps) {
    const int32_t line = cycle * KVX_PatternCount;
    double first = line == 0 ? 0 : KVX_FirstFrame(KVX_LineStart(line), fps);
    double next = KVX_FirstFrame(KVX_LineStart(line + 1), fps);
    double end = next < stop ? next : stop;
    return end > first ? end - first : 0;
}

// A frame rate p / q that the frame times repeat by: fps is the double nearest p / q, with
// q at most 1001 (29.97 is 2997 / 100, 30000 / 1001 that NTSC rate), and so near it that
// frame k's time is p / q's exact quotient rounded to single precision whenever that quotient
// is a float's rounding midpoint: |p - q fps| / (q fps) < 2^-54, so that the division's error
// stays below half a double's spacing. Every other frame's quotient lies at least half a
// float spacing / p from a midpoint, far beyond the double arithmetic's error. Then t(k + 32p)
// = t(k) + 32q exactly while both lie in one binade below 2^28 (32q is a multiple of twice
// their spacing), and the lines, ten a second, move by 320q, five cycles of the view per q.
// 0 when fps is no such rate.
int32_t KVX_RatePeriod(double fps) {
    if (!(fps > 0) || fps > 16000) {
        return 0;
    }
    // fps split into two halves of 26 bits (Dekker), so that q * fps is formed exactly.
    const double split = fps * 134217729.0;
    const double high = split - (split - fps);
    const double low = fps - high;
    for (int32_t q = 1; q <= 1001; q++) {
        double p = KVX_Floor(fps * q + 0.5);
        if (p < 1 || p / (double)q != fps) {
            continue;
        }
        double residual = (p - high * q) - low * q; // p - q fps, to far below 2^-54 of it
        double limit = q * fps * (1.0 / 18014398509481984.0) * (1 - 1.0 / 1048576); // 2^-54
        return residual < limit && -residual < limit ? q : 0;
    }
    return 0;
}

// Within 20 s of a cycle's start lie all the frames that decide its count (a float spacing
// is at most 16 s below 2^28).
constexpr double KVX_Margin = 20;

// The cycles from `cycle` on, below `last`, that one period of the frame times repeats:
// they lie in one binade with their deciding frames, well before `seconds`. 0 when the
// cycle starts no such run.
int32_t KVX_PeriodicRun(int32_t cycle, int32_t last, float seconds) {
    const double start = cycle * 6.4 - KVX_Margin;
    if (start < 32) {
        return 0;
    }
    double binade = 32;
    while (binade * 2 <= start) {
        binade *= 2;
    }
    double top = binade * 2 < seconds ? binade * 2 : (double)seconds;
    double end = (top - 0.1 - KVX_Margin) / 6.4 - 1; // the run's cycles start before this
    if (end <= cycle) {
        return 0;
    }
    double runEnd = KVX_Floor(end);
    if (runEnd > last) {
        runEnd = last;
    }
    return runEnd > cycle ? (int32_t)(runEnd - cycle) : 0;
}

// Rebuilds walked on from state without writing rows: 448 note draws and an octave draw
// after each note, as KVX_BuildRow draws them.
uint32_t KVX_Walk(uint32_t state, int32_t rebuilds, uint32_t mul, uint32_t inc, double* draws) {
    uint32_t count = 0;
    for (int32_t r = 0; r < rebuilds; r++) {
        for (int32_t n = 0; n < KVX_PatternCount * 7; n++) {
            state = state * mul + inc;
            if (((state >> 16) & 31) < 12) {
                state = state * mul + inc;
                count++;
            }
        }
        count += KVX_PatternCount * 7;
    }
    *draws += count;
    return state;
}

// The state after n steps of state * mul + inc, by squaring the step.
uint32_t KVX_Jump(uint32_t state, uint32_t n, uint32_t mul, uint32_t inc) {
    for (; n != 0; n >>= 1) {
        if (n & 1) {
            state = state * mul + inc;
        }
        inc = (mul + 1) * inc;
        mul = mul * mul;
    }
    return state;
}

} // namespace

double KVX_Rebuilds(float seconds, double fps) {
    if (!(fps > 0) || !(seconds > 0)) {
        return 0;
    }
    const int32_t last = KVX_PatternLine(seconds) / KVX_PatternCount;
    const double stop = KVX_FirstFrame(seconds, fps);
    const int32_t q = KVX_RatePeriod(fps);
    const int32_t period = 5 * q;
    double rebuilds = 0;
    for (int32_t cycle = 0; cycle <= last;) {
        int32_t run = q > 0 ? KVX_PeriodicRun(cycle, last, seconds) : 0;
        if (q > 0 && run >= 2 * period) {
            // run = whole * period + part: the first `part` cycles of a period, then whole
            // periods of them.
            int32_t part = run % period;
            double sum = 0, partSum = 0;
            for (int32_t c = 0; c < period; c++) {
                if (c == part) {
                    partSum = sum;
                }
                sum += KVX_CycleRebuilds(cycle + c, stop, fps);
            }
            rebuilds += (double)(run / period) * sum + partSum;
            cycle += run;
            continue;
        }
        rebuilds += KVX_CycleRebuilds(cycle, stop, fps);
        cycle++;
    }
    return rebuilds;
}

uint32_t KVX_OrbitState(int host, double rebuilds, double* draws) {
    const KVX_Orbit& orbit = host == KVX_SCOPES_DOS ? KVX_DosOrbit : KVX_WinOrbit;
    const uint32_t mul = host == KVX_SCOPES_DOS ? 1103515245u : 214013u;
    const uint32_t inc = host == KVX_SCOPES_DOS ? 12345u : 2531011u;
    *draws = 0;
    if (rebuilds < orbit.tail) {
        return KVX_Walk(1, (int32_t)rebuilds, mul, inc, draws);
    }
    // rebuilds = tail + laps * cycle + at, at < cycle.
    const double past = rebuilds - orbit.tail;
    double laps = KVX_Floor(past / orbit.cycle);
    double at = past - laps * orbit.cycle;
    if (at < 0) {
        laps--;
        at += orbit.cycle;
    } else if (at >= orbit.cycle) {
        laps++;
        at -= orbit.cycle;
    }
    const int32_t position = (int32_t)at;
    const uint32_t entry = orbit.draws[position / KVX_OrbitStride];
    *draws = entry + laps * orbit.cycleDraws;
    uint32_t state = KVX_Jump(1, entry + KVX_Low32(laps) * orbit.cycleDraws, mul, inc);
    return KVX_Walk(state, position % KVX_OrbitStride, mul, inc, draws);
}

void KVX_WarmUp(float seconds, double fps) {
    const int host = KVX_FreshGenerator();
    if (host < 0 || !((double)seconds * fps < KVX_FrameLimit / 2)) {
        KVX_ReplayWarmUp(seconds, fps);
        return;
    }
    const double rebuilds = KVX_Rebuilds(seconds, fps);
    if (rebuilds >= 1) {
        double draws;
        KVX_SetGeneratorState(host, KVX_OrbitState(host, rebuilds - 1, &draws));
        KVX_RebuildPattern();
    }
}

// A cycle at a time: the first frame whose line reaches the cycle's start is found by
// bisection (frame times and lines never decrease with k), then the frames of its first
// line are replayed. The work grows with the number of cycles, not of frames. Frame numbers
// are whole doubles (exact below 2^53), stepped by powers of two: no floor, no 64-bit division.
void KVX_ReplayWarmUp(float seconds, double fps) {
    if (!(fps > 0) || !(seconds > 0)) {
        return;
    }
    const int32_t last = KVX_PatternLine(seconds);
    const double end = (double)seconds * fps + 2; // frames from here on are not before seconds
    double k = 0;
    for (int32_t start = 0; start <= last; start += KVX_PatternCount) {
        if (KVX_PatternLine(KVX_FrameTime(k, fps)) < start) {
            // k stays the last frame before the line; then the next is the first on it.
            for (double step = 1099511627776.0; step >= 1; step /= 2) {
                if (k + step < end && KVX_PatternLine(KVX_FrameTime(k + step, fps)) < start) {
                    k += step;
                }
            }
            k++;
        }
        for (;; k++) {
            float t = KVX_FrameTime(k, fps);
            if (!(t < seconds) || KVX_PatternLine(t) != start) {
                break;
            }
            KVX_UpdatePattern(t);
        }
    }
}
