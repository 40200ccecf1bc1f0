// Preloaded into tracknull: the C library's rand replaced by the Windows C runtime's, the
// generator of the Windows program's picture, which trackshot shows by default.
#include <stdint.h>

static uint32_t WinRandState = 1;

extern "C" int rand(void) {
    WinRandState = WinRandState * 214013u + 2531011u;
    return (int)((WinRandState >> 16) & 0x7FFF);
}
