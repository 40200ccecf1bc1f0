// trackbench.exe: the DOS program itself (DOS_Main, the same set-up and loop as trackdos.exe)
// with an entry that reports how fast the loop ran. Any key ends it; it then prints
// "trackbench: F frames in T ticks of 1/200 s: R fps".
#include "dos/console.h"
#include "dos/trackdos.h"
#include "platforms/dosrt/rt.h"

int DOSRT_Main(void) {
    int status = DOS_Main(0, nullptr);
    if (status != 0) {
        return status; // the program has said why
    }
    // Tenths of frames per second in 32-bit integers (no 64-bit division helper here).
    uint32_t frames = DOS_Frames, ticks = DOS_LoopTicks;
    uint32_t tenths = ticks ? frames * 2000u / ticks : 0;
    char line[96];
    DOSRT_Format(line, sizeof line, "trackbench: %u frames in %u ticks of 1/200 s: %u.%u fps",
                 (unsigned)frames, (unsigned)ticks, (unsigned)(tenths / 10),
                 (unsigned)(tenths % 10));
    DOS_PrintLine(line);
    return 0;
}
