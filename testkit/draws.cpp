// The generators of the two programs' C libraries, stated here on their own so
// that a fault in either program's generator shows as a frame the search cannot
// find: the Windows C runtime's rand and the DOS runtime's DOSRT_Rand, each
// from its first draw (state 1). The scene takes them through its draw source.
#include "testkit/frame_search.h"

#include "scene/tools.h"

#include <cstdint>

namespace testkit {

namespace {

int Which = DrawsWin;
uint32_t State = 1;

int Draw() {
    if (Which == DrawsDos) {
        State = State * 1103515245u + 12345u;
        return static_cast<int>((State / 65536u) % 32768u);
    }
    State = State * 214013u + 2531011u;
    return static_cast<int>((State >> 16) & 0x7FFFu);
}

} // namespace

void UseDraws(int draws) {
    Which = draws;
    State = 1;
    KVX_SetGenerator(Draw);
}

} // namespace testkit
