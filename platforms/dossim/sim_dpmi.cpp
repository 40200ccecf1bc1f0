// The simulated DPMI host: conventional memory (0100h), real-mode interrupts (0300h) and
// physical mappings (0800h). Anything else is refused.
#include "platforms/dossim/sim_internal.h"

#include <cstring>

namespace {

// 0100h: BX paragraphs of conventional memory; AX = the segment, DX = its selector.
void SIM_DpmiAllocDos(PC_Regs* regs, bool failed) {
    if (failed) {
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
}

struct SIM_RealInterrupt {
    uint8_t vector;
    void (*run)(RealModeRegs* r);
};

const SIM_RealInterrupt SIM_RealInterrupts[] = {
    {0x10, SIM_RealVideo},
    {0x1A, SIM_RealClock},
};

// What a real-mode interrupt leaves on the stack it runs on: its frame (flags, CS, IP) and as
// much as a BIOS may use below it, the 30 words a host's own stack is sure to offer.
constexpr uint32_t SIM_RealStackUse = 60;

// The handler runs on the caller's real-mode stack SS:SP; its pushes land in conventional
// memory below SP (within the segment), where a stack the caller does not own is a stray
// write or, outside what a PC offers there, a fault.
void SIM_UseRealStack(uint16_t ss, uint16_t sp) {
    for (uint32_t k = 1; k <= SIM_RealStackUse; k++) {
        uint16_t offset = (uint16_t)(sp - k);
        SIM_Base[(uint32_t)ss * 16 + offset] = (uint8_t)(0xA5 ^ k);
    }
}

// 0300h: the real-mode interrupt BL with the register record at ES:EDI. The record is the
// whole input: its flags are those the handler starts with and, where the function leaves
// them alone, returns with; a non-zero SS:SP is the stack it runs on (0: the host's own).
void SIM_DpmiRealInt(PC_Regs* regs, bool failed) {
    if (failed) {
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
    if (r.ss != 0 || r.sp != 0) {
        SIM_UseRealStack(r.ss, r.sp);
    }
    uint8_t vector = (uint8_t)regs->ebx;
    for (const SIM_RealInterrupt& i : SIM_RealInterrupts) {
        if (i.vector == vector) {
            i.run(&r);
        }
    }
    // The host writes back all but SS:SP and CS:IP.
    r.ss = in.ss;
    r.sp = in.sp;
    r.cs = in.cs;
    r.ip = in.ip;
    std::memcpy(at, &r, sizeof r);
}

// 0800h: maps SI:DI bytes at the physical address BX:CX; the linear address in BX:CX.
void SIM_DpmiMapPhysical(PC_Regs* regs, bool failed) {
    if (failed) {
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
    uint32_t linear = SIM_MapVideo(physical - a.vramPhys, size);
    SIM.mappings++;
    regs->ebx = (regs->ebx & 0xFFFF0000) | linear >> 16;
    regs->ecx = (regs->ecx & 0xFFFF0000) | (linear & 0xFFFF);
}

struct SIM_DpmiService {
    uint16_t function;
    const char* name;
    void (*run)(PC_Regs* regs, bool failed);
};

const SIM_DpmiService SIM_DpmiServices[] = {
    {0x0100, "DPMI 0100h", SIM_DpmiAllocDos},
    {0x0300, "DPMI 0300h", SIM_DpmiRealInt},
    {0x0800, "DPMI 0800h", SIM_DpmiMapPhysical},
};

} // namespace

void SIM_Fail(PC_Regs* regs, uint16_t code) {
    regs->eax = (regs->eax & 0xFFFF0000) | code;
    regs->flags |= PC_Carry;
}

void SIM_Dpmi(PC_Regs* regs) {
    uint16_t function = (uint16_t)regs->eax;
    for (const SIM_DpmiService& s : SIM_DpmiServices) {
        if (s.function == function) {
            s.run(regs, SIM_Log(s.name));
            return;
        }
    }
    SIM_Log("DPMI other");
    SIM_Fail(regs, 0x8001);
}
