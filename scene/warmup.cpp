// The warm-up: the rows a program running since 0 shows at a later time.
#include "scene/parts.h"

namespace {

// Frame k's time in a run from 0, as a host forms it: in double precision, then single.
float KVX_FrameTime(double k, double fps) {
    return (float)(k / fps);
}

} // namespace

// A cycle at a time: the first frame whose line reaches the cycle's start is found by
// bisection (frame times and lines never decrease with k), then the frames of its first
// line are replayed. The work grows with the number of cycles, not of frames. Frame numbers
// are whole doubles (exact below 2^53), stepped by powers of two: no floor, no 64-bit division.
void KVX_WarmUp(float seconds, double fps) {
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
