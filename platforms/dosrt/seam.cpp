// The real side of the DOS host's seam (dos/seam.h): under our DPMI host the program's data
// selector is flat, so flat addresses are pointers. The interrupt instructions, the port write
// and the handler entries are in crt0.asm.
#include "dos/seam.h"

extern "C" {
// Handler entries of crt0.asm: each runs the body stored beside it.
void DOSRT_Entry0(void);
void DOSRT_Entry1(void);
void DOSRT_Entry2(void);
void DOSRT_Entry3(void);
extern void (*DOSRT_Body[4])(void);
uint16_t DOSRT_CodeSelector(void);
}

namespace {

constexpr int DOSRT_Entries = 4;
void (*const DOSRT_EntryCode[DOSRT_Entries])(void) = {DOSRT_Entry0, DOSRT_Entry1, DOSRT_Entry2,
                                                      DOSRT_Entry3};
int DOSRT_EntryVector[DOSRT_Entries] = {-1, -1, -1, -1};

} // namespace

void* PC_FlatPtr(uint32_t flat, uint32_t) {
    return (void*)(uintptr_t)flat;
}

uint32_t PC_FlatAddr(const void* object, uint32_t) {
    return (uint32_t)(uintptr_t)object;
}

void PC_HandlerVector(uint8_t vector, void (*body)(void), uint32_t* offset, uint16_t* selector) {
    int slot = -1;
    for (int i = 0; i < DOSRT_Entries && slot < 0; i++) {
        if (DOSRT_EntryVector[i] == vector) {
            slot = i;
        }
    }
    for (int i = 0; i < DOSRT_Entries && slot < 0; i++) {
        if (DOSRT_EntryVector[i] < 0) {
            slot = i;
        }
    }
    if (slot < 0) {
        // More vectors than entries: a null far pointer, which the host refuses.
        *offset = 0;
        *selector = 0;
        return;
    }
    DOSRT_EntryVector[slot] = vector;
    DOSRT_Body[slot] = body;
    *offset = (uint32_t)(uintptr_t)DOSRT_EntryCode[slot];
    *selector = DOSRT_CodeSelector();
}
