// The warm-up frame of a capture that starts late, shared by trackshot and the
// web page's still frames. Header only: it builds wherever the scene does.
#ifndef TOOLS_WARM_UP_H
#define TOOLS_WARM_UP_H

#include <cmath>
#include <cstdint>

namespace shot {

// The scene's line number of a time, as the pattern computes it.
inline int32_t LineOf(float seconds) {
    return static_cast<int32_t>(10.0 * static_cast<double>(seconds));
}

// The SceneTime of the frame that is rendered, and not shown, before a run whose
// first time lies past the first tenth of a second of its 6.4-second cycle: a
// time in the start of that cycle, so that the run shows the rows a program
// running since 0 shows. False when no such frame is needed (or no
// single-precision time falls in that tenth of a second).
inline bool WarmUpTime(float first, float* warm) {
    int32_t n = LineOf(first);
    if ((n & 63) == 0) {
        return false;
    }
    int32_t start = n & ~63;
    float t = static_cast<float>(start / 10.0);
    if (LineOf(t) < start) {
        t = std::nextafter(t, first);
    }
    if (LineOf(t) != start) {
        return false;
    }
    *warm = t;
    return true;
}

} // namespace shot

#endif
