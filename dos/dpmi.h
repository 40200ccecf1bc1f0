// DPMI 0.9 services of the host: conventional memory, real-mode interrupts, physical mapping.
#ifndef DOS_DPMI_H
#define DOS_DPMI_H

#include <stdint.h>

// A block of conventional memory; it starts at offset 0 of its real-mode segment.
struct DosBuffer {
    uint16_t segment;
    uint16_t selector;
};

// The real-mode call structure of DPMI function 0300h, laid out byte for byte.
#pragma pack(push, 1)
struct RealModeRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegs) == 50, "the DPMI real-mode call structure is 50 bytes");

// Each returns 0 when the host reports failure (carry set); the outputs are then untouched.
int DPMI_AllocDos(uint16_t paragraphs, DosBuffer* buffer);
int DPMI_RealInt(uint8_t interrupt, RealModeRegs* regs);
// The linear address of the mapping, or 0 when the host refuses it.
uint32_t DPMI_MapPhysical(uint32_t physical, uint32_t size);

#endif
