// trackstill.exe: the DOS program itself (DOS_Main) with its clock stopped at STILL_TIME, so
// that every frame it shows until a key arrives is the scene at that SceneTime. The DOSBox
// test compares it with trackshot, so the oscilloscopes computed by this build (x87, double
// precision, our own sine) are checked too.
#include "dos/trackdos.h"
#include "platforms/dosrt/rt.h"

#ifndef STILL_TIME
#define STILL_TIME 7.3f
#endif

static float STILL_Clock(uint32_t) {
    return STILL_TIME;
}

int DOSRT_Main(void) {
    DOS_Clock = STILL_Clock;
    return DOS_Main(0, nullptr);
}
