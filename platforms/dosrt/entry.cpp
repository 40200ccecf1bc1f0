// The program's entry as the start-up code calls it. A file of its own, so that a probe built
// from the same host (platforms/dosrt/probe) can bring its own entry around DOS_Main.
#include "dos/trackdos.h"
#include "platforms/dosrt/rt.h"

int DOSRT_Main(void) {
    return DOS_Main(0, nullptr);
}
