// Simulated DOS: the console (keys as they arrive, Ctrl-C), the protected-mode vectors that
// the host keeps for 25h and 35h, and the program's exit.
#include "platforms/dossim/sim_internal.h"

#include <algorithm>

namespace {

void SIM_ArriveKeys() {
    double now = SIM_Seconds();
    size_t n = 0;
    while (n < SIM.pending.size() && SIM.pending[n].seconds <= now) {
        const SIM_Key& k = SIM.pending[n++];
        if (k.kind == SIM_KeyChar) {
            SIM.typeAhead.push_back(k.code);
        } else if (k.kind == SIM_KeyExtended) {
            SIM.typeAhead.push_back(0);
            SIM.typeAhead.push_back(k.code);
        } else {
            // Ctrl-Break: the console flushes what was typed and hands DOS a Ctrl-C.
            SIM.typeAhead.clear();
            SIM.typeAhead.push_back(0x03);
        }
    }
    SIM.pending.erase(SIM.pending.begin(), SIM.pending.begin() + (long)n);
}

// DOS's Ctrl-C check of the console functions: true when the function must start again.
bool SIM_BreakCheck() {
    if (SIM.typeAhead.empty() || SIM.typeAhead.front() != 0x03) {
        return false;
    }
    SIM.typeAhead.erase(SIM.typeAhead.begin());
    SIM.output += "^C\r\n";
    if (!SIM_Dispatch(0x23)) {
        SIM.exitStatus = 0;
        SIM.exited = true;
        SIM_Stop("Ctrl-C ended the program through DOS");
    }
    return true;
}

// Lets time pass until the next key arrives (a blocking read).
void SIM_WaitForKey() {
    if (SIM.pending.empty()) {
        SIM_Stop("hang: the program waits for a key that never comes");
    }
    uint64_t keyAt = (uint64_t)(SIM.pending.front().seconds * SIM_PitHz * 1000.0) + 1;
    while (SIM.clock < keyAt) {
        SIM.clock = std::min(keyAt, SIM.nextTick);
        SIM_Deliver();
    }
    SIM_ArriveKeys();
}

void SIM_SetAl(PC_Regs* regs, uint8_t value) {
    regs->eax = (regs->eax & 0xFFFFFF00) | value;
}

// 02h: writes DL to standard output, after DOS's Ctrl-C check.
void SIM_DosWriteChar(PC_Regs* regs, bool failed) {
    if (failed) {
        return;
    }
    SIM_ArriveKeys();
    while (SIM_BreakCheck()) {
        SIM_ArriveKeys();
    }
    SIM.output += (char)(uint8_t)regs->edx;
}

// 08h: reads a character without echo, waiting for one.
void SIM_DosReadChar(PC_Regs* regs, bool failed) {
    if (failed) {
        SIM_SetAl(regs, 0x00);
        regs->flags |= PC_Carry;
        return;
    }
    for (;;) {
        SIM_ArriveKeys();
        if (SIM_BreakCheck()) {
            continue;
        }
        if (!SIM.typeAhead.empty()) {
            break;
        }
        SIM_WaitForKey();
    }
    SIM_SetAl(regs, SIM.typeAhead.front());
    SIM.typeAhead.erase(SIM.typeAhead.begin());
}

// 0Bh: AL = 0xFF when a character is waiting.
void SIM_DosKeyStatus(PC_Regs* regs, bool failed) {
    if (failed) {
        SIM_SetAl(regs, 0x00);
        return;
    }
    SIM_ArriveKeys();
    while (SIM_BreakCheck()) {
        SIM_ArriveKeys();
    }
    SIM_SetAl(regs, SIM.typeAhead.empty() ? 0x00 : 0xFF);
}

// 25h: sets vector AL to DS:EDX.
void SIM_DosSetVector(PC_Regs* regs, bool failed) {
    if (failed) {
        regs->flags |= PC_Carry;
        return;
    }
    uint8_t vector = (uint8_t)regs->eax;
    SIM.vecOffset[vector] = regs->edx;
    SIM.vecSelector[vector] = regs->ds == 0 ? SIM_DataSel : regs->ds;
}

// 35h: vector AL in ES:EBX.
void SIM_DosGetVector(PC_Regs* regs, bool failed) {
    if (failed) {
        regs->ebx = 0;
        regs->es = 0;
        regs->flags |= PC_Carry;
        return;
    }
    uint8_t vector = (uint8_t)regs->eax;
    regs->ebx = SIM.vecOffset[vector];
    regs->es = SIM.vecSelector[vector];
}

// 4Ch: the end of the program, exit status AL.
void SIM_DosExit(PC_Regs* regs, bool failed) {
    (void)failed; // an exit cannot fail
    SIM.exitStatus = (uint8_t)regs->eax;
    SIM.exited = true;
    SIM_Stop("");
}

struct SIM_DosService {
    uint8_t function;
    const char* name;
    void (*run)(PC_Regs* regs, bool failed);
};

const SIM_DosService SIM_DosServices[] = {
    {0x02, "DOS 02h", SIM_DosWriteChar}, {0x08, "DOS 08h", SIM_DosReadChar},
    {0x0B, "DOS 0Bh", SIM_DosKeyStatus}, {0x25, "DOS 25h", SIM_DosSetVector},
    {0x35, "DOS 35h", SIM_DosGetVector}, {0x4C, "DOS 4Ch", SIM_DosExit},
};

} // namespace

void SIM_Dos(PC_Regs* regs) {
    uint8_t function = (uint8_t)(regs->eax >> 8);
    if (function == 0x0B && SIM.onPass) {
        // The program's key check starts each pass of its loop. A callback of the runner is
        // no part of the program.
        SIM_Running = false;
        SIM.onPass(SIM_Seconds());
        SIM_Running = true;
    }
    for (const SIM_DosService& s : SIM_DosServices) {
        if (s.function == function) {
            s.run(regs, SIM_Log(s.name));
            return;
        }
    }
    SIM_Log("DOS other");
    SIM_Fail(regs, 0x0001);
}
