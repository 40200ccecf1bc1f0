// The simulated PC: memory, the DPMI host, the video BIOS, DOS and the timer hardware, each as
// far as the DOS program needs it and no further.
#include "dossim/sim.h"

#include "dos/dpmi.h"
#include "dos/seam.h"
#include "dos/trackdos.h"
#include "dossim/program.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

SIM_State SIM;

namespace {

constexpr double SIM_PitHz = 1193182.0;
constexpr uint64_t SIM_Space = 0x100000000ull;
constexpr uint64_t SIM_Guard = 64ull << 20; // past 4 GiB, so that a wrapped range faults too
constexpr uint32_t SIM_RomStart = 0xC0000, SIM_RomEnd = 0x100000;
constexpr uint32_t SIM_RamEnd = 0xA0000;
constexpr uint32_t SIM_ListFlat = 0xC1000;      // C000:1000, the mode list in ROM
constexpr uint32_t SIM_OemFlat = 0xC0F00;       // C000:0F00, the OEM string
constexpr uint32_t SIM_VramLinear = 0xD0000000; // where 0800h puts the adapter's memory
constexpr uint32_t SIM_VramMax = 256u << 20;
constexpr uint32_t SIM_WindowBase = 0xF0000000; // the program's own objects, see PC_FlatAddr
constexpr uint32_t SIM_WindowSize = 0x10000;
constexpr int SIM_WindowCount = 256;
constexpr uint16_t SIM_CodeSel = 0x0008, SIM_DataSel = 0x0010, SIM_BiosSel = 0x0018;
constexpr uint32_t SIM_StubBase = 0x00401000; // offsets of the program's interrupt entries
constexpr uint32_t SIM_BdaTicks = 0x46C, SIM_BdaMidnight = 0x470;

uint8_t* SIM_Base; // the reserved 4 GiB range
uint8_t* SIM_Vram; // the adapter's memory, as the sim itself sees it
int SIM_VramFd = -1;
uint32_t SIM_VramMapped;           // bytes of the adapter's memory mapped at SIM_VramLinear
std::vector<uint8_t> SIM_Baseline; // conventional memory at the start of the run

struct SIM_Window {
    const void* object;
    uint32_t size;
};
SIM_Window SIM_Windows[SIM_WindowCount];
int SIM_WindowNext;

struct SIM_Selector {
    uint16_t selector;
    uint32_t base;
};
std::vector<SIM_Selector> SIM_Selectors;
struct SIM_Block {
    uint32_t start, end;
};
std::vector<SIM_Block> SIM_Blocks;

void (*SIM_Bodies[256])(void); // the program's handler bodies, by vector
std::jmp_buf SIM_Jump;
bool SIM_Running;

const uint64_t SIM_PerMicro = 1193; // thousandths of a cycle in a microsecond, near enough

void SIM_Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "dossim: %s\n", what);
        std::abort();
    }
}

void SIM_Protect(uint32_t flat, uint64_t size, int prot) {
    uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    uint64_t start = flat / page * page;
    uint64_t end = (flat + size + page - 1) / page * page;
    SIM_Check(mprotect(SIM_Base + start, end - start, prot) == 0, "mprotect failed");
}

void SIM_Reserve() {
    if (SIM_Base) {
        return;
    }
    void* p = mmap(nullptr, SIM_Space + SIM_Guard, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    SIM_Check(p != MAP_FAILED, "cannot reserve the 4 GiB address range");
    SIM_Base = (uint8_t*)p;
    SIM_VramFd = memfd_create("dossim-vram", 0);
    SIM_Check(SIM_VramFd >= 0 && ftruncate(SIM_VramFd, SIM_VramMax) == 0, "no video memory");
    p = mmap(nullptr, SIM_VramMax, PROT_READ | PROT_WRITE, MAP_SHARED, SIM_VramFd, 0);
    SIM_Check(p != MAP_FAILED, "cannot map video memory");
    SIM_Vram = (uint8_t*)p;
    p = mmap(SIM_Base + SIM_VramLinear, SIM_VramMax, PROT_NONE, MAP_SHARED | MAP_FIXED, SIM_VramFd,
             0);
    SIM_Check(p != MAP_FAILED, "cannot place video memory");
}

[[noreturn]] void SIM_Stop(const char* why) {
    SIM.abort = why;
    std::longjmp(SIM_Jump, 1);
}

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

// Runs what the vector points at: the program's entry, or the default of the BIOS or DOS.
// Returns false when it is the default.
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

uint32_t SIM_Get32(uint32_t flat) {
    uint32_t v;
    std::memcpy(&v, SIM_Base + flat, 4);
    return v;
}

void SIM_Put32(uint32_t flat, uint32_t v) {
    std::memcpy(SIM_Base + flat, &v, 4);
}
void SIM_Put16(uint32_t flat, uint16_t v) {
    std::memcpy(SIM_Base + flat, &v, 2);
}

// The BIOS's own timer interrupt: the time of day, then the user tick 0x1C.
void SIM_Tick() {
    SIM.ticks++;
    uint32_t count = SIM_Get32(SIM_BdaTicks) + 1;
    if (count >= 0x1800B0) {
        count = 0;
        SIM_Base[SIM_BdaMidnight] = 1;
    }
    SIM_Put32(SIM_BdaTicks, count);
    uint64_t eois = SIM.eois;
    if (SIM_Dispatch(0x1C)) {
        SIM.handlerCalls++;
        SIM.eoisInHandler += SIM.eois - eois;
    }
}

// Interrupts are taken between instructions: here, at the end of every seam call.
void SIM_Deliver() {
    if (SIM.inInterrupt) {
        return;
    }
    while (SIM.clock >= SIM.nextTick) {
        SIM.nextTick += (uint64_t)SIM_Period() * 1000;
        SIM_Tick();
    }
}

// Logs a platform call; true when this is the one that is to fail.
bool SIM_Log(const char* name) {
    bool fail = (int)SIM.calls.size() == SIM.config.failCall;
    SIM.calls.push_back(SIM_Call{name, SIM_Seconds(), fail});
    return fail;
}

uint32_t SIM_SelectorBase(uint16_t selector, bool* ok) {
    *ok = true;
    if (selector == 0 || selector == SIM_DataSel || selector == SIM_CodeSel) {
        return 0;
    }
    for (const SIM_Selector& s : SIM_Selectors) {
        if (s.selector == selector) {
            return s.base;
        }
    }
    *ok = false;
    return 0;
}

// The host memory behind [flat, flat + size), or null when it is not there.
uint8_t* SIM_Resolve(uint32_t flat, uint32_t size) {
    if (flat >= SIM_WindowBase && flat < SIM_WindowBase + SIM_WindowCount * SIM_WindowSize) {
        const SIM_Window& w = SIM_Windows[(flat - SIM_WindowBase) / SIM_WindowSize];
        uint32_t at = (flat - SIM_WindowBase) % SIM_WindowSize;
        if (!w.object || (uint64_t)at + size > w.size) {
            return nullptr;
        }
        return (uint8_t*)w.object + at;
    }
    return SIM_Base + flat;
}

// --- Video BIOS ---------------------------------------------------------------------------

const SIM_Mode* SIM_FindMode(uint16_t number) {
    for (const SIM_Mode& m : SIM.config.adapter.modes) {
        if (m.number == number) {
            return &m;
        }
    }
    return nullptr;
}

void SIM_WriteModeList() {
    const SIM_Adapter& a = SIM.config.adapter;
    SIM_Protect(SIM_RomStart, SIM_RomEnd - SIM_RomStart, PROT_READ | PROT_WRITE);
    std::memset(SIM_Base + SIM_RomStart, 0xFF, SIM_RomEnd - SIM_RomStart);
    std::memcpy(SIM_Base + SIM_OemFlat, "dossim VBE\0", 11);
    uint32_t at = SIM_ListFlat;
    for (const SIM_Mode& m : a.modes) {
        SIM_Put16(at, m.number);
        at += 2;
    }
    SIM_Put16(at, 0xFFFF);
    SIM_Protect(SIM_RomStart, SIM_RomEnd - SIM_RomStart, PROT_READ);
}

void SIM_Vbe(RealModeRegs* r) {
    const SIM_Adapter& a = SIM.config.adapter;
    uint16_t function = (uint16_t)r->eax;
    uint32_t buffer = (uint32_t)r->es * 16 + (r->edi & 0xFFFF);
    const char* name = function == 0x4F00   ? "VBE 4F00h"
                       : function == 0x4F01 ? "VBE 4F01h"
                       : function == 0x4F02 ? "VBE 4F02h"
                                            : "VBE other";
    bool fail = SIM_Log(name);
    if (!a.present) {
        return; // no VBE BIOS: AX comes back as it went in
    }
    auto status = [&](uint16_t s) { r->eax = (r->eax & 0xFFFF0000) | s; };
    if (fail) {
        status(0x014F);
        return;
    }
    if (function == 0x4F00) {
        if (a.infoStatus != 0x004F) {
            status(a.infoStatus);
            return;
        }
        uint8_t* b = SIM_Base + buffer; // the program's block; a bad one faults here
        std::memset(b, 0, 256);
        std::memcpy(b, "VESA", 4);
        SIM_Put16(buffer + 4, 0x0200);
        SIM_Put32(buffer + 6, 0xC0000F00);
        uint32_t list = 0xC0001000;
        if (a.listPlace == SIM_ListInInfoBlock) {
            std::memset(b + 0x22, 0, 512 - 0x22);
            uint32_t at = buffer + 0x22;
            for (size_t i = 0; i < a.modes.size() && i < 100; i++, at += 2) {
                SIM_Put16(at, a.modes[i].number);
            }
            SIM_Put16(at, 0xFFFF);
            list = ((uint32_t)r->es << 16) | ((r->edi & 0xFFFF) + 0x22);
        }
        SIM_Put32(buffer + 0x0E, list);
        SIM_Put16(buffer + 0x12, a.totalMemory);
        status(0x004F);
    } else if (function == 0x4F01) {
        const SIM_Mode* m = SIM_FindMode((uint16_t)r->ecx);
        if (!m || m->infoStatus != 0x004F) {
            status(m ? m->infoStatus : 0x014F);
            return;
        }
        std::memset(SIM_Base + buffer, 0, 256);
        SIM_Put16(buffer + 0x00, m->attributes);
        SIM_Put16(buffer + 0x10, m->pitch);
        SIM_Put16(buffer + 0x12, m->width);
        SIM_Put16(buffer + 0x14, m->height);
        SIM_Base[buffer + 0x19] = m->bpp;
        SIM_Base[buffer + 0x1B] = m->bpp >= 24 ? 6 : 4; // direct colour / packed
        SIM_Put32(buffer + 0x28, m->physBase);
        status(0x004F);
    } else if (function == 0x4F02) {
        uint16_t bx = (uint16_t)r->ebx;
        const SIM_Mode* m = SIM_FindMode(bx & 0x3FFF);
        if (!m || m->setStatus != 0x004F) {
            status(m ? m->setStatus : 0x014F);
            return;
        }
        SIM.displayMode = m->number;
        SIM.modeSets.push_back(bx);
        if (!(bx & 0x8000)) {
            std::memset(SIM_Vram, 0, a.vramBytes);
        }
        status(0x004F);
    } else {
        status(0x0100);
    }
}

void SIM_SetText() {
    int w, h;
    std::vector<uint32_t> picture = SIM_Screen(&w, &h);
    if (!picture.empty()) {
        SIM.lastPicture = std::move(picture);
    }
    SIM.displayMode = 0x03;
}

int SIM_FromBcd(int v) {
    return (v / 10) * 16 + v % 10;
}

void SIM_Clock(RealModeRegs* r) {
    uint8_t function = (uint8_t)(r->eax >> 8);
    if (function == 0x02) {
        bool fail = SIM_Log("BIOS 1Ah/02h");
        if (fail) {
            r->flags |= PC_Carry;
            return;
        }
        uint32_t s = SIM_RtcSeconds();
        r->ecx = (uint32_t)(SIM_FromBcd((int)(s / 3600)) << 8 | SIM_FromBcd((int)(s / 60 % 60)));
        r->edx = (uint32_t)SIM_FromBcd((int)(s % 60)) << 8;
        r->flags &= ~PC_Carry;
    } else if (function == 0x01) {
        if (SIM_Log("BIOS 1Ah/01h")) {
            return;
        }
        SIM_Put32(SIM_BdaTicks, (r->ecx & 0xFFFF) << 16 | (r->edx & 0xFFFF));
        SIM_Base[SIM_BdaMidnight] = 0;
    } else if (function == 0x00) {
        SIM_Log("BIOS 1Ah/00h");
        uint32_t count = SIM_Get32(SIM_BdaTicks);
        r->ecx = count >> 16;
        r->edx = count & 0xFFFF;
        r->eax = (r->eax & 0xFFFFFF00) | SIM_Base[SIM_BdaMidnight];
        SIM_Base[SIM_BdaMidnight] = 0;
    }
}

// --- DPMI ----------------------------------------------------------------------------------

void SIM_Fail(PC_Regs* regs, uint16_t code) {
    regs->eax = (regs->eax & 0xFFFF0000) | code;
    regs->flags |= PC_Carry;
}

void SIM_Dpmi(PC_Regs* regs) {
    uint16_t function = (uint16_t)regs->eax;
    if (function == 0x0100) {
        if (SIM_Log("DPMI 0100h")) {
            return SIM_Fail(regs, 0x0008);
        }
        uint32_t paragraphs = regs->ebx & 0xFFFF;
        uint32_t limit = 0x1000 + SIM.config.dosParagraphs;
        if (paragraphs == 0 || SIM.nextSegment + paragraphs > limit ||
            SIM.nextSegment + paragraphs > SIM_RamEnd / 16) {
            regs->ebx = (regs->ebx & 0xFFFF0000) | (limit - SIM.nextSegment);
            return SIM_Fail(regs, 0x0008);
        }
        uint16_t selector = (uint16_t)(0x0100 + 8 * SIM_Selectors.size());
        uint32_t base = SIM.nextSegment * 16;
        SIM_Selectors.push_back({selector, base});
        SIM_Blocks.push_back({base, base + paragraphs * 16});
        regs->eax = (regs->eax & 0xFFFF0000) | SIM.nextSegment;
        regs->edx = (regs->edx & 0xFFFF0000) | selector;
        SIM.nextSegment += paragraphs;
    } else if (function == 0x0300) {
        if (SIM_Log("DPMI 0300h")) {
            return SIM_Fail(regs, 0x8012);
        }
        bool ok;
        uint32_t base = SIM_SelectorBase(regs->es, &ok);
        uint8_t* at = ok ? SIM_Resolve(base + regs->edi, sizeof(RealModeRegs)) : nullptr;
        if (!at || (regs->ebx & 0xFF00) != 0 || (regs->ecx & 0xFFFF) != 0) {
            return SIM_Fail(regs, 0x8021);
        }
        RealModeRegs r;
        std::memcpy(&r, at, sizeof r);
        RealModeRegs in = r;
        uint8_t vector = (uint8_t)regs->ebx;
        if (vector == 0x10 && (uint8_t)(r.eax >> 8) == 0x4F) {
            SIM_Vbe(&r);
        } else if (vector == 0x10 && (uint16_t)r.eax == 0x0003) {
            if (!SIM_Log("BIOS 10h/00h")) {
                SIM_SetText();
            }
        } else if (vector == 0x1A) {
            SIM_Clock(&r);
        }
        // The host writes back all but SS:SP and CS:IP.
        r.ss = in.ss;
        r.sp = in.sp;
        r.cs = in.cs;
        r.ip = in.ip;
        std::memcpy(at, &r, sizeof r);
    } else if (function == 0x0800) {
        if (SIM_Log("DPMI 0800h")) {
            return SIM_Fail(regs, 0x8021);
        }
        const SIM_Adapter& a = SIM.config.adapter;
        uint32_t physical = (regs->ebx & 0xFFFF) << 16 | (regs->ecx & 0xFFFF);
        uint32_t size = (regs->esi & 0xFFFF) << 16 | (regs->edi & 0xFFFF);
        // The sim maps only the adapter's memory: anything else is refused as a host may.
        if (size == 0 || physical < a.vramPhys ||
            (uint64_t)physical + size > (uint64_t)a.vramPhys + a.vramBytes) {
            return SIM_Fail(regs, 0x8021);
        }
        uint32_t linear = SIM_VramLinear + (physical - a.vramPhys);
        SIM_Protect(linear, size, PROT_READ | PROT_WRITE);
        SIM_VramMapped = std::max(SIM_VramMapped, physical - a.vramPhys + size);
        SIM.mappings++;
        regs->ebx = (regs->ebx & 0xFFFF0000) | linear >> 16;
        regs->ecx = (regs->ecx & 0xFFFF0000) | (linear & 0xFFFF);
    } else {
        SIM_Log("DPMI other");
        SIM_Fail(regs, 0x8001);
    }
}

// --- DOS -----------------------------------------------------------------------------------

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

void SIM_Dos(PC_Regs* regs) {
    uint8_t function = (uint8_t)(regs->eax >> 8);
    uint8_t al = (uint8_t)regs->eax;
    auto setAl = [&](uint8_t v) { regs->eax = (regs->eax & 0xFFFFFF00) | v; };
    switch (function) {
    case 0x02:
        if (!SIM_Log("DOS 02h")) {
            SIM.output += (char)(uint8_t)regs->edx;
        }
        break;
    case 0x0B:
        if (SIM.onPass) {
            SIM_Running = false; // a callback of the runner is no part of the program
            SIM.onPass(SIM_Seconds());
            SIM_Running = true;
        }
        if (SIM_Log("DOS 0Bh")) {
            setAl(0x00);
            break;
        }
        SIM_ArriveKeys();
        while (SIM_BreakCheck()) {
            SIM_ArriveKeys();
        }
        setAl(SIM.typeAhead.empty() ? 0x00 : 0xFF);
        break;
    case 0x08:
        if (SIM_Log("DOS 08h")) {
            setAl(0x00);
            regs->flags |= PC_Carry;
            break;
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
        setAl(SIM.typeAhead.front());
        SIM.typeAhead.erase(SIM.typeAhead.begin());
        break;
    case 0x25:
        if (SIM_Log("DOS 25h")) {
            regs->flags |= PC_Carry;
            break;
        }
        SIM.vecOffset[al] = regs->edx;
        SIM.vecSelector[al] = regs->ds == 0 ? SIM_DataSel : regs->ds;
        break;
    case 0x35:
        if (SIM_Log("DOS 35h")) {
            regs->ebx = 0;
            regs->es = 0;
            regs->flags |= PC_Carry;
            break;
        }
        regs->ebx = SIM.vecOffset[al];
        regs->es = SIM.vecSelector[al];
        break;
    case 0x4C:
        SIM_Log("DOS 4Ch");
        SIM.exitStatus = al;
        SIM.exited = true;
        SIM_Stop("");
    default:
        SIM_Log("DOS other");
        SIM_Fail(regs, 0x0001);
    }
}

} // namespace

// --- The seam ------------------------------------------------------------------------------

void PC_Int(uint8_t vector, PC_Regs* regs) {
    SIM_Check(SIM_Running, "a seam call outside a run");
    SIM_Advance(SIM.config.callMicros);
    SIM_Deliver();
    regs->flags = 0;
    if (vector == 0x31) {
        SIM_Dpmi(regs);
    } else if (vector == 0x21) {
        SIM_Dos(regs);
    } else if (vector == 0x10) {
        if (!SIM_Log("BIOS 10h/00h") && (uint16_t)regs->eax == 0x0003) {
            SIM_SetText();
        }
        // What the BIOS leaves in EAX after a mode switch varies; this one leaves AL = 0x30.
        regs->eax = (regs->eax & 0xFFFFFF00) | 0x30;
    } else {
        SIM_Check(false, "an interrupt the program should not issue");
    }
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

uint32_t SIM_BiosTicks() {
    return SIM_Get32(SIM_BdaTicks);
}

uint32_t SIM_RtcSeconds() {
    return (uint32_t)(SIM.config.rtcSeconds + (uint64_t)SIM_Seconds()) % 86400;
}

uint8_t* SIM_Video() {
    return SIM_Vram;
}

uint8_t* SIM_Memory(uint32_t flat) {
    return SIM_Base + flat;
}

bool SIM_VectorIsOriginal(uint8_t vector) {
    return SIM.vecOffset[vector] == SIM.originalOffset[vector] &&
           SIM.vecSelector[vector] == SIM.originalSelector[vector];
}

std::vector<uint32_t> SIM_Screen(int* width, int* height) {
    *width = *height = 0;
    const SIM_Mode* m = SIM.displayMode == 0x03 ? nullptr : SIM_FindMode(SIM.displayMode);
    const SIM_Adapter& a = SIM.config.adapter;
    if (!m || m->physBase < a.vramPhys) {
        return {};
    }
    uint64_t start = m->physBase - a.vramPhys;
    uint32_t bytes = m->bpp / 8u;
    if (bytes == 0 ||
        start + (uint64_t)(m->height - 1) * m->pitch + m->width * bytes > a.vramBytes) {
        return {};
    }
    std::vector<uint32_t> out((size_t)m->width * m->height);
    for (uint32_t y = 0; y < m->height; y++) {
        const uint8_t* row = SIM_Vram + start + (uint64_t)y * m->pitch;
        for (uint32_t x = 0; x < m->width; x++) {
            const uint8_t* p = row + x * bytes;
            uint32_t v =
                bytes >= 3 ? (uint32_t)p[0] | p[1] << 8 | p[2] << 16 : (uint32_t)(p[0] | p[1] << 8);
            out[(size_t)y * m->width + x] = v;
        }
    }
    *width = m->width;
    *height = m->height;
    return out;
}

std::string SIM_StrayWrites() {
    for (uint32_t chunk = 0; chunk < SIM_RamEnd; chunk += 4096) {
        if (std::memcmp(SIM_Base + chunk, SIM_Baseline.data() + chunk, 4096) == 0) {
            continue;
        }
        for (uint32_t at = chunk; at < chunk + 4096; at++) {
            if (SIM_Base[at] == SIM_Baseline[at]) {
                continue;
            }
            if (at >= SIM_BdaTicks && at < SIM_BdaTicks + 5) {
                continue; // the BIOS's time of day and its midnight flag
            }
            bool inBlock = false;
            for (const SIM_Block& b : SIM_Blocks) {
                inBlock = inBlock || (at >= b.start && at < b.end);
            }
            if (!inBlock) {
                char text[64];
                std::snprintf(text, sizeof text, "a write to conventional memory at 0x%05x", at);
                return text;
            }
        }
    }
    return "";
}

void SIM_Reset(const SIM_Config& config) {
    SIM_Reserve();
    // Take the previous run's mappings away.
    SIM_Protect(SIM_VramLinear, SIM_VramMax, PROT_NONE);
    SIM_VramMapped = 0;
    std::function<void(double)> onPass = SIM.onPass;
    SIM = SIM_State();
    SIM.onPass = onPass;
    SIM.config = config;
    SIM_Check(config.adapter.vramBytes <= SIM_VramMax, "too much video memory for the sim");
    // Conventional memory holds something, as it would after DOS has run a while.
    SIM_Protect(0, SIM_RamEnd, PROT_READ | PROT_WRITE);
    static uint8_t pattern[4096];
    for (uint32_t at = 0; at < sizeof pattern; at++) {
        pattern[at] = (uint8_t)(at * 7 + (at >> 8));
    }
    for (uint32_t at = 0; at < SIM_RamEnd; at += sizeof pattern) {
        std::memcpy(SIM_Base + at, pattern, sizeof pattern);
    }
    SIM_Put32(SIM_BdaTicks, (uint32_t)((uint64_t)config.rtcSeconds * 1193180 / 65536));
    SIM_Base[SIM_BdaMidnight] = 0;
    SIM_Baseline.assign(SIM_Base, SIM_Base + SIM_RamEnd);
    SIM_WriteModeList();
    // The screen before the program: whatever the adapter's memory held.
    std::memset(SIM_Vram, 0x5A, std::min<uint32_t>(config.adapter.vramBytes, 8u << 20));
    for (int v = 0; v < 256; v++) {
        SIM.vecOffset[v] = SIM.originalOffset[v] = 0x00001000 + (uint32_t)v * 4;
        SIM.vecSelector[v] = SIM.originalSelector[v] = SIM_BiosSel;
    }
    SIM.nextTick = (uint64_t)SIM_Period() * 1000;
    SIM.pending = config.keys;
    std::stable_sort(SIM.pending.begin(), SIM.pending.end(),
                     [](const SIM_Key& a, const SIM_Key& b) { return a.seconds < b.seconds; });
    std::memset(SIM_Windows, 0, sizeof SIM_Windows);
    SIM_WindowNext = 0;
    SIM_Selectors.clear();
    SIM_Blocks.clear();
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

int SIM_RunProgram() {
    SIM_LoadProgram();
    SIM_Running = true;
    if (setjmp(SIM_Jump) == 0) {
        static char name[] = "TRACKDOS.EXE";
        static char* argv[] = {name, nullptr};
        int status = DOS_Main(1, argv);
        // The runtime ends the program with DOS function 4Ch.
        PC_Regs r = {};
        r.eax = 0x4C00 | (uint8_t)status;
        PC_Int(0x21, &r);
    }
    SIM_Running = false;
    SIM_UnloadProgram();
    return SIM.exited ? SIM.exitStatus : -1;
}

SIM_Mode SIM_MakeMode(uint16_t number, uint8_t bpp, uint16_t pitch, uint16_t width,
                      uint16_t height) {
    SIM_Mode m;
    m.number = number;
    m.bpp = bpp;
    m.pitch = pitch;
    m.width = width;
    m.height = height;
    return m;
}
