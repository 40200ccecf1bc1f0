// Thin wrappers over INT 31h. Unlike the bare calls they look at the carry flag: a failed call
// leaves its registers meaningless, and a presenter that trusted them would write to a wrong
// address.
#include "dpmi.h"

#include "seam.h"

int DPMI_AllocDos(uint16_t paragraphs, DosBuffer* buffer) {
    PC_Regs r = {};
    r.eax = 0x0100;
    r.ebx = paragraphs;
    PC_Int(0x31, &r);
    if (r.flags & PC_Carry) {
        return 0;
    }
    buffer->segment = (uint16_t)r.eax;
    buffer->selector = (uint16_t)r.edx;
    return 1;
}

int DPMI_RealInt(uint8_t interrupt, RealModeRegs* regs) {
    PC_Regs r = {};
    r.eax = 0x0300;
    r.ebx = interrupt; // BH = 0: no flags
    r.ecx = 0;         // no words copied to the real-mode stack
    r.edi = PC_FlatAddr(regs, sizeof(RealModeRegs));
    PC_Int(0x31, &r);
    return (r.flags & PC_Carry) ? 0 : 1;
}

uint32_t DPMI_MapPhysical(uint32_t physical, uint32_t size) {
    PC_Regs r = {};
    r.eax = 0x0800;
    r.ebx = physical >> 16;
    r.ecx = physical & 0xFFFF;
    r.esi = size >> 16;
    r.edi = size & 0xFFFF;
    PC_Int(0x31, &r);
    if (r.flags & PC_Carry) {
        return 0;
    }
    return ((r.ebx & 0xFFFF) << 16) | (r.ecx & 0xFFFF);
}
