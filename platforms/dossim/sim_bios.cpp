// The simulated PC's BIOS: the video BIOS with its VBE functions, the BIOS clock (INT 1Ah and
// the time of day in the BIOS data area), and the display the adapter shows.
#include "platforms/dossim/sim_internal.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace {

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

// The BIOS data area's time of day: the tick count and the midnight flag.
uint32_t SIM_BdaCount() {
    uint32_t v;
    std::memcpy(&v, SIM_Ram + SIM_BdaTicks, 4);
    return v;
}

void SIM_SetBdaCount(uint32_t count, uint8_t midnight) {
    std::memcpy(SIM_Ram + SIM_BdaTicks, &count, 4);
    SIM_Ram[SIM_BdaMidnight] = midnight;
}

void SIM_SetStatus(RealModeRegs* r, uint16_t status) {
    r->eax = (r->eax & 0xFFFF0000) | status;
}

// --- VBE -----------------------------------------------------------------------------------

// The program's buffer, ES:DI.
uint32_t SIM_VbeBuffer(const RealModeRegs* r) {
    return (uint32_t)r->es * 16 + (r->edi & 0xFFFF);
}

// 4F00h: the VbeInfoBlock.
void SIM_VbeInfo(RealModeRegs* r) {
    const SIM_Adapter& a = SIM.config.adapter;
    if (a.infoStatus != 0x004F) {
        SIM_SetStatus(r, a.infoStatus);
        return;
    }
    uint32_t buffer = SIM_VbeBuffer(r);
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
    SIM_SetStatus(r, 0x004F);
}

// 4F01h: the ModeInfoBlock of mode CX.
void SIM_VbeModeInfo(RealModeRegs* r) {
    const SIM_Mode* m = SIM_FindMode((uint16_t)r->ecx);
    if (!m || m->infoStatus != 0x004F) {
        SIM_SetStatus(r, m ? m->infoStatus : 0x014F);
        return;
    }
    uint32_t buffer = SIM_VbeBuffer(r);
    std::memset(SIM_Base + buffer, 0, 256);
    SIM_Put16(buffer + 0x00, m->attributes);
    SIM_Put16(buffer + 0x10, m->pitch);
    SIM_Put16(buffer + 0x12, m->width);
    SIM_Put16(buffer + 0x14, m->height);
    SIM_Base[buffer + 0x19] = m->bpp;
    SIM_Base[buffer + 0x1B] = m->bpp >= 24 ? 6 : 4; // direct colour / packed
    SIM_Put32(buffer + 0x28, m->physBase);
    SIM_SetStatus(r, 0x004F);
}

// 4F02h: sets mode BX. Bit 14 asks for the linear frame buffer, which a mode without it
// refuses; without bit 14 the mode is the banked one, whose picture the aperture does not
// reach. Bit 15 keeps video memory.
void SIM_VbeSetMode(RealModeRegs* r) {
    const SIM_Adapter& a = SIM.config.adapter;
    uint16_t bx = (uint16_t)r->ebx;
    const SIM_Mode* m = SIM_FindMode(bx & 0x3FFF);
    bool linear = (bx & 0x4000) != 0;
    if (!m || m->setStatus != 0x004F || (linear && !(m->attributes & 0x0080))) {
        SIM_SetStatus(r, m && m->setStatus != 0x004F ? m->setStatus : 0x014F);
        return;
    }
    SIM.displayMode = m->number;
    SIM.linear = linear;
    SIM.modeSets.push_back(bx);
    SIM_SetAperture(linear);
    if (!(bx & 0x8000)) {
        std::memset(SIM_Vram, 0, a.vramBytes);
    }
    SIM_SetStatus(r, 0x004F);
}

struct SIM_VbeService {
    uint16_t function;
    const char* name;
    void (*run)(RealModeRegs* r);
};

const SIM_VbeService SIM_VbeServices[] = {
    {0x4F00, "VBE 4F00h", SIM_VbeInfo},
    {0x4F01, "VBE 4F01h", SIM_VbeModeInfo},
    {0x4F02, "VBE 4F02h", SIM_VbeSetMode},
};

void SIM_Vbe(RealModeRegs* r) {
    uint16_t function = (uint16_t)r->eax;
    const SIM_VbeService* service = nullptr;
    for (const SIM_VbeService& s : SIM_VbeServices) {
        if (s.function == function) {
            service = &s;
        }
    }
    bool fail = SIM_Log(service ? service->name : "VBE other");
    if (!SIM.config.adapter.present) {
        return; // no VBE BIOS: AX comes back as it went in
    }
    if (fail) {
        SIM_SetStatus(r, 0x014F);
    } else if (service) {
        service->run(r);
    } else {
        SIM_SetStatus(r, 0x0100);
    }
}

// Function 00h with AL = 3: text mode. The picture shown until then is kept for the tests.
void SIM_SetText() {
    int w, h;
    std::vector<uint32_t> picture = SIM_Screen(&w, &h);
    if (!picture.empty()) {
        SIM.lastPicture = std::move(picture);
    }
    SIM.displayMode = 0x03;
    SIM.linear = false;
    SIM_SetAperture(false);
}

// --- The clock, INT 1Ah --------------------------------------------------------------------

int SIM_FromBcd(int v) {
    return (v / 10) * 16 + v % 10;
}

// 00h: read the tick count (and the midnight flag, which reading clears).
void SIM_ClockReadTicks(RealModeRegs* r, bool failed) {
    (void)failed; // nothing to refuse
    uint32_t count = SIM_BdaCount();
    r->ecx = count >> 16;
    r->edx = count & 0xFFFF;
    r->eax = (r->eax & 0xFFFFFF00) | SIM_Ram[SIM_BdaMidnight];
    SIM_SetBdaCount(count, 0);
}

// 01h: set the tick count.
void SIM_ClockSetTicks(RealModeRegs* r, bool failed) {
    if (failed) {
        return;
    }
    SIM_SetBdaCount((r->ecx & 0xFFFF) << 16 | (r->edx & 0xFFFF), 0);
}

// 02h: read the real-time clock, in BCD; carry set when the clock is not running. On success
// the carry stays as the caller's flags had it, as some BIOSes leave it: a caller that did not
// clear it reads a failure.
void SIM_ClockReadRtc(RealModeRegs* r, bool failed) {
    if (failed) {
        r->flags |= PC_Carry;
        return;
    }
    uint32_t s = SIM_RtcSeconds();
    r->ecx = (uint32_t)(SIM_FromBcd((int)(s / 3600)) << 8 | SIM_FromBcd((int)(s / 60 % 60)));
    r->edx = (uint32_t)SIM_FromBcd((int)(s % 60)) << 8;
}

struct SIM_ClockService {
    uint8_t function;
    const char* name;
    void (*run)(RealModeRegs* r, bool failed);
};

const SIM_ClockService SIM_ClockServices[] = {
    {0x00, "BIOS 1Ah/00h", SIM_ClockReadTicks},
    {0x01, "BIOS 1Ah/01h", SIM_ClockSetTicks},
    {0x02, "BIOS 1Ah/02h", SIM_ClockReadRtc},
};

} // namespace

void SIM_ResetBios() {
    SIM_SetBdaCount((uint32_t)((uint64_t)SIM.config.rtcSeconds * 1193180 / 65536), 0);
    SIM_WriteModeList();
    // The screen before the program: whatever the adapter's memory held.
    std::memset(SIM_Vram, 0x5A, std::min<uint32_t>(SIM.config.adapter.vramBytes, 8u << 20));
}

void SIM_BiosTimer() {
    SIM.ticks++;
    uint32_t count = SIM_BdaCount() + 1;
    uint8_t midnight = SIM_Ram[SIM_BdaMidnight];
    if (count >= 0x1800B0) {
        count = 0;
        midnight = 1;
    }
    SIM_SetBdaCount(count, midnight);
    uint64_t eois = SIM.eois;
    if (SIM_Dispatch(0x1C)) {
        SIM.handlerCalls++;
        SIM.eoisInHandler += SIM.eois - eois;
    }
}

const SIM_Mode* SIM_FindMode(uint16_t number) {
    for (const SIM_Mode& m : SIM.config.adapter.modes) {
        if (m.number == number) {
            return &m;
        }
    }
    return nullptr;
}

void SIM_VideoInt(PC_Regs* regs) {
    if (!SIM_Log("BIOS 10h/00h") && (uint16_t)regs->eax == 0x0003) {
        SIM_SetText();
    }
    // What the BIOS leaves in EAX after a mode switch varies; this one leaves AL = 0x30.
    regs->eax = (regs->eax & 0xFFFFFF00) | 0x30;
}

void SIM_RealVideo(RealModeRegs* r) {
    if ((uint8_t)(r->eax >> 8) == 0x4F) {
        SIM_Vbe(r);
    } else if ((uint16_t)r->eax == 0x0003) {
        if (!SIM_Log("BIOS 10h/00h")) {
            SIM_SetText();
        }
    }
}

void SIM_RealClock(RealModeRegs* r) {
    uint8_t function = (uint8_t)(r->eax >> 8);
    for (const SIM_ClockService& s : SIM_ClockServices) {
        if (s.function == function) {
            s.run(r, SIM_Log(s.name));
            return;
        }
    }
}

uint32_t SIM_BiosTicks() {
    return SIM_BdaCount();
}

uint32_t SIM_RtcSeconds() {
    return (uint32_t)(SIM.config.rtcSeconds + (uint64_t)SIM_Seconds()) % 86400;
}

std::vector<uint32_t> SIM_Screen(int* width, int* height) {
    *width = *height = 0;
    const SIM_Mode* m = SIM.displayMode == 0x03 ? nullptr : SIM_FindMode(SIM.displayMode);
    const SIM_Adapter& a = SIM.config.adapter;
    if (!m || (SIM.linear && m->physBase < a.vramPhys)) {
        return {};
    }
    // The linear mode shows its frame buffer from PhysBasePtr; the banked one the memory that
    // its window at A000h shows first, the adapter's start.
    uint64_t start = SIM.linear ? m->physBase - a.vramPhys : 0;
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
