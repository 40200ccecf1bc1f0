// The simulated PC's memory: one reserved 4 GiB range of which only conventional memory, the
// BIOS ROM and the mapped parts of the adapter's memory are accessible; the windows through
// which the program's own objects get flat addresses; the selectors of DOS blocks.
//
// The first page of conventional memory (the interrupt table, the BIOS data area and DOS's
// own data) is read-only to the program: nothing there is the program's to write, and a
// write would outlive the program on a real PC. The BIOS and DOS of the sim write it through
// SIM_Ram, a second view of the same memory.
//
// The adapter's memory is reached through its linear aperture only while a mode set with
// bit 14 is on the screen; otherwise the physical range that DPMI 0800h mapped decodes to
// nothing the screen shows (SIM_SetAperture).
#include "platforms/dossim/sim_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

uint8_t* SIM_Base;
uint8_t* SIM_Ram;
uint8_t* SIM_Vram;
SIM_Window SIM_Windows[SIM_WindowCount];
int SIM_WindowNext;
std::vector<SIM_Selector> SIM_Selectors;
std::vector<SIM_Block> SIM_Blocks;

namespace {

int SIM_VramFd = -1;
int SIM_DeadFd = -1;               // behind the aperture while it is off
std::vector<uint8_t> SIM_Baseline; // conventional memory at the start of the run

struct SIM_Range {
    uint32_t offset, size;
};
std::vector<SIM_Range> SIM_VramRanges; // what 0800h mapped, from the adapter's start

void SIM_Place(uint32_t flat, uint64_t size, int fd) {
    void* p = mmap(SIM_Base + flat, size, PROT_NONE, MAP_SHARED | MAP_FIXED, fd, 0);
    SIM_Check(p != MAP_FAILED, "cannot place memory in the address range");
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
    SIM_DeadFd = memfd_create("dossim-aperture-off", 0);
    SIM_Check(SIM_DeadFd >= 0 && ftruncate(SIM_DeadFd, SIM_VramMax) == 0, "no memory");
    int ram = memfd_create("dossim-ram", 0);
    SIM_Check(ram >= 0 && ftruncate(ram, SIM_RamEnd) == 0, "no conventional memory");
    p = mmap(nullptr, SIM_RamEnd, PROT_READ | PROT_WRITE, MAP_SHARED, ram, 0);
    SIM_Check(p != MAP_FAILED, "cannot map conventional memory");
    SIM_Ram = (uint8_t*)p;
    SIM_Place(0, SIM_RamEnd, ram);
    close(ram);
}

} // namespace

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

void SIM_ResetMemory() {
    SIM_Reserve();
    // Take the previous run's mappings away; the aperture is off in text mode.
    SIM_VramRanges.clear();
    SIM_SetAperture(false);
    SIM_Check(SIM.config.adapter.vramBytes <= SIM_VramMax, "too much video memory for the sim");
    // Conventional memory holds something, as it would after DOS has run a while.
    SIM_Protect(0, SIM_RamEnd, PROT_READ | PROT_WRITE);
    SIM_Protect(0, SIM_SystemEnd, PROT_READ);
    static uint8_t pattern[4096];
    for (uint32_t at = 0; at < sizeof pattern; at++) {
        pattern[at] = (uint8_t)(at * 7 + (at >> 8));
    }
    for (uint32_t at = 0; at < SIM_RamEnd; at += sizeof pattern) {
        std::memcpy(SIM_Ram + at, pattern, sizeof pattern);
    }
    std::memset(SIM_Windows, 0, sizeof SIM_Windows);
    SIM_WindowNext = 0;
    SIM_Selectors.clear();
    SIM_Blocks.clear();
}

void SIM_SetAperture(bool on) {
    SIM_Place(SIM_VramLinear, SIM_VramMax, on ? SIM_VramFd : SIM_DeadFd);
    for (const SIM_Range& r : SIM_VramRanges) {
        SIM_Protect(SIM_VramLinear + r.offset, r.size, PROT_READ | PROT_WRITE);
    }
}

uint32_t SIM_MapVideo(uint32_t offset, uint32_t size) {
    SIM_Protect(SIM_VramLinear + offset, size, PROT_READ | PROT_WRITE);
    SIM_VramRanges.push_back({offset, size});
    return SIM_VramLinear + offset;
}

void SIM_TakeBaseline() {
    SIM_Baseline.assign(SIM_Base, SIM_Base + SIM_RamEnd);
}

void SIM_Put32(uint32_t flat, uint32_t v) {
    std::memcpy(SIM_Base + flat, &v, 4);
}

void SIM_Put16(uint32_t flat, uint16_t v) {
    std::memcpy(SIM_Base + flat, &v, 2);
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

uint8_t* SIM_Video() {
    return SIM_Vram;
}

uint8_t* SIM_Memory(uint32_t flat) {
    return SIM_Base + flat;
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
