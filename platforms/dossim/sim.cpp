// The simulated PC: the seam the program calls, the timer hardware (8253/8254 channel 0 and
// the 8259's end of interrupt), and the runs. Memory, the BIOS, the DPMI host and DOS each
// have a file of their own (see sim_internal.h).
#include "platforms/dossim/sim_internal.h"

#include "dos/trackdos.h"
#include "platforms/dossim/program.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

SIM_State SIM;
bool SIM_Running;

namespace {

void (*SIM_Bodies[256])(void); // the program's handler bodies, by vector
std::jmp_buf SIM_Jump;

double SIM_ClockSeconds(uint64_t clock) {
    return (double)clock / 1000.0 / SIM_PitHz;
}

void SIM_Advance(double micros) {
    SIM.clock += (uint64_t)(micros * SIM_PerMicro);
    if (SIM_Seconds() > SIM.config.limitSeconds && SIM_Running) {
        SIM_Stop("hang: the run went past its time limit");
    }
}

uint32_t SIM_Period() {
    return SIM.divisor == 0 ? 65536 : SIM.divisor;
}

struct SIM_Interrupt {
    uint8_t vector;
    void (*run)(PC_Regs* regs);
};

// The software interrupts the program may issue from protected mode.
const SIM_Interrupt SIM_Interrupts[] = {
    {0x31, SIM_Dpmi},
    {0x21, SIM_Dos},
    {0x10, SIM_VideoInt},
};

} // namespace

[[noreturn]] void SIM_Stop(const char* why) {
    SIM.abort = why;
    std::longjmp(SIM_Jump, 1);
}

bool SIM_Log(const char* name) {
    bool fail = (int)SIM.calls.size() == SIM.config.failCall;
    SIM.calls.push_back(SIM_Call{name, SIM_Seconds(), fail});
    return fail;
}

bool SIM_Dispatch(uint8_t vector) {
    uint32_t offset = SIM.vecOffset[vector];
    uint16_t selector = SIM.vecSelector[vector];
    if (offset == SIM.originalOffset[vector] && selector == SIM.originalSelector[vector]) {
        return false;
    }
    uint32_t slot = (offset - SIM_StubBase) / 16;
    if (selector != SIM_CodeSel || offset < SIM_StubBase || slot > 255 ||
        offset != SIM_StubBase + slot * 16 || !SIM_Bodies[slot]) {
        SIM_Stop(vector == 0x1C ? "crash: interrupt 0x1C points to no code"
                                : "crash: an interrupt points to no code");
    }
    bool was = SIM.inInterrupt;
    SIM.inInterrupt = true;
    SIM_Bodies[slot]();
    SIM.inInterrupt = was;
    return true;
}

void SIM_Deliver() {
    if (SIM.inInterrupt) {
        return;
    }
    while (SIM.clock >= SIM.nextTick) {
        SIM.nextTick += (uint64_t)SIM_Period() * 1000;
        SIM_BiosTimer();
    }
}

// --- The seam ------------------------------------------------------------------------------

void PC_Int(uint8_t vector, PC_Regs* regs) {
    SIM_Check(SIM_Running, "a seam call outside a run");
    SIM_Advance(SIM.config.callMicros);
    SIM_Deliver();
    regs->flags = 0;
    const SIM_Interrupt* interrupt = nullptr;
    for (const SIM_Interrupt& i : SIM_Interrupts) {
        if (i.vector == vector) {
            interrupt = &i;
        }
    }
    SIM_Check(interrupt != nullptr, "an interrupt the program should not issue");
    interrupt->run(regs);
    if (regs->ds == 0) {
        regs->ds = SIM_DataSel;
    }
    if (regs->es == 0) {
        regs->es = SIM_DataSel;
    }
}

void PC_OutByte(uint16_t port, uint8_t value) {
    SIM_Check(SIM_Running, "a seam call outside a run");
    SIM_Advance(SIM.config.portMicros);
    if (port == 0x43) {
        SIM.controlBytes.push_back(value);
        SIM.divisorLowPending = -1;
    } else if (port == 0x40) {
        if (SIM.divisorLowPending < 0) {
            SIM.divisorLowPending = value;
        } else {
            uint16_t d = (uint16_t)(value << 8 | SIM.divisorLowPending);
            SIM.divisorLowPending = -1;
            SIM.divisors.push_back(d);
            SIM.divisor = d;
            SIM.nextTick = SIM.clock + (uint64_t)SIM_Period() * 1000;
        }
    } else if (port == 0x20 && value == 0x20) {
        SIM.eois++;
    }
    SIM_Deliver();
}

void* PC_FlatPtr(uint32_t flat, uint32_t size) {
    SIM_Check(SIM_Running, "a seam call outside a run");
    SIM_Advance(size / SIM.config.bytesPerMicro);
    SIM_Deliver();
    uint8_t* p = SIM_Resolve(flat, size);
    SIM_Check(p != nullptr, "a flat address into the program's memory out of its object");
    return p;
}

uint32_t PC_FlatAddr(const void* object, uint32_t size) {
    SIM_Check(size <= SIM_WindowSize, "an object too large for a window");
    int slot = -1;
    for (int i = 0; i < SIM_WindowCount; i++) {
        if (SIM_Windows[i].object == object) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        slot = SIM_WindowNext;
        SIM_WindowNext = (SIM_WindowNext + 1) % SIM_WindowCount;
    }
    SIM_Windows[slot] = {object, size};
    return SIM_WindowBase + (uint32_t)slot * SIM_WindowSize;
}

void PC_HandlerVector(uint8_t vector, void (*body)(void), uint32_t* offset, uint16_t* selector) {
    SIM_Bodies[vector] = body;
    *offset = SIM_StubBase + vector * 16u;
    *selector = SIM_CodeSel;
}

// --- Runs and their examination -----------------------------------------------------------------

double SIM_Seconds() {
    return SIM_ClockSeconds(SIM.clock);
}

bool SIM_VectorIsOriginal(uint8_t vector) {
    return SIM.vecOffset[vector] == SIM.originalOffset[vector] &&
           SIM.vecSelector[vector] == SIM.originalSelector[vector];
}

void SIM_Reset(const SIM_Config& config) {
    std::function<void(double)> onPass = SIM.onPass;
    SIM = SIM_State();
    SIM.onPass = onPass;
    SIM.config = config;
    SIM_ResetMemory();
    SIM_ResetBios();
    SIM_TakeBaseline();
    for (int v = 0; v < 256; v++) {
        SIM.vecOffset[v] = SIM.originalOffset[v] = 0x00001000 + (uint32_t)v * 4;
        SIM.vecSelector[v] = SIM.originalSelector[v] = SIM_BiosSel;
    }
    SIM.nextTick = (uint64_t)SIM_Period() * 1000;
    SIM.pending = config.keys;
    std::stable_sort(SIM.pending.begin(), SIM.pending.end(),
                     [](const SIM_Key& a, const SIM_Key& b) { return a.seconds < b.seconds; });
    std::memset(SIM_Bodies, 0, sizeof SIM_Bodies);
}

void SIM_AdvanceRender() {
    SIM_Advance(SIM.config.renderMicros);
}

bool SIM_InProgram() {
    return SIM_Running;
}

bool SIM_Invoke(void (*fn)(void*), void* arg) {
    SIM_Running = true;
    bool completed = false;
    if (setjmp(SIM_Jump) == 0) {
        fn(arg);
        completed = true;
    }
    SIM_Running = false;
    return completed;
}

int SIM_RunProgram(int (*entry)()) {
    SIM_LoadProgram();
    SIM_Running = true;
    if (setjmp(SIM_Jump) == 0) {
        static char name[] = "TRACKDOS.EXE";
        static char* argv[] = {name, nullptr};
        int status = entry ? entry() : DOS_Main(1, argv);
        // The runtime ends the program with DOS function 4Ch.
        PC_Regs r = {};
        r.eax = 0x4C00 | (uint8_t)status;
        PC_Int(0x21, &r);
    }
    SIM_Running = false;
    SIM_UnloadProgram();
    return SIM.exited ? SIM.exitStatus : -1;
}
