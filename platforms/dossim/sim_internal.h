// What the parts of the simulated PC share: the address space, the clock, the call log and
// the program's interrupt entries. Each part lives in its own file:
//   sim_memory.cpp  memory: the 4 GiB range, conventional memory, windows, selectors;
//   sim_bios.cpp    the video BIOS (VBE), the BIOS clock and the display;
//   sim_dpmi.cpp    the DPMI host's functions;
//   sim_dos.cpp     DOS's functions and the console;
//   sim.cpp         the seam, the timer hardware, and the runs.
// Every service function has one handler, found by its number in its part's table.
#ifndef DOSSIM_SIM_INTERNAL_H
#define DOSSIM_SIM_INTERNAL_H

#include "dos/dpmi.h"
#include "dos/seam.h"
#include "platforms/dossim/sim.h"

#include <cstdint>
#include <vector>

constexpr double SIM_PitHz = 1193182.0;
constexpr uint64_t SIM_Space = 0x100000000ull;
constexpr uint64_t SIM_Guard = 64ull << 20; // past 4 GiB, so that a wrapped range faults too
constexpr uint32_t SIM_RomStart = 0xC0000, SIM_RomEnd = 0x100000;
constexpr uint32_t SIM_RamEnd = 0xA0000;
constexpr uint32_t SIM_SystemEnd = 0x1000;      // interrupt table, BIOS data, DOS data: read-only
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
constexpr uint64_t SIM_PerMicro = 1193; // thousandths of a cycle in a microsecond, near enough

// --- Memory (sim_memory.cpp) ---------------------------------------------------------------

extern uint8_t* SIM_Base; // the reserved 4 GiB range, as the program reaches it
extern uint8_t* SIM_Ram;  // conventional memory as the BIOS and DOS of the sim write it
extern uint8_t* SIM_Vram; // the adapter's memory, as the sim itself sees it

struct SIM_Window {
    const void* object;
    uint32_t size;
};
extern SIM_Window SIM_Windows[SIM_WindowCount];
extern int SIM_WindowNext;

struct SIM_Selector {
    uint16_t selector;
    uint32_t base;
};
extern std::vector<SIM_Selector> SIM_Selectors;
struct SIM_Block {
    uint32_t start, end;
};
extern std::vector<SIM_Block> SIM_Blocks; // conventional memory that 0100h handed out

// Stops the test process with a message: the sim itself, or a test, went wrong.
void SIM_Check(bool ok, const char* what);
void SIM_Protect(uint32_t flat, uint64_t size, int prot);
// Memory as a fresh run finds it: no mappings, conventional memory holding something.
void SIM_ResetMemory();
// Switches the adapter's linear aperture on (the mapped range reaches its memory) or off.
void SIM_SetAperture(bool on);
// Maps [offset, offset + size) of the adapter's memory for the program; its linear address.
uint32_t SIM_MapVideo(uint32_t offset, uint32_t size);
// Takes the state of conventional memory against which SIM_StrayWrites compares.
void SIM_TakeBaseline();
void SIM_Put32(uint32_t flat, uint32_t v);
void SIM_Put16(uint32_t flat, uint16_t v);
uint32_t SIM_SelectorBase(uint16_t selector, bool* ok);
// The host memory behind [flat, flat + size), or null when it is not there.
uint8_t* SIM_Resolve(uint32_t flat, uint32_t size);

// --- The video BIOS and the BIOS clock (sim_bios.cpp) --------------------------------------

// The BIOS's data and ROM, and the adapter's memory, as a fresh run finds them.
void SIM_ResetBios();
// The BIOS's own timer interrupt: the time of day, then the user tick 0x1C.
void SIM_BiosTimer();
const SIM_Mode* SIM_FindMode(uint16_t number);
// INT 10h issued from protected mode (only AX = 0003h is expected).
void SIM_VideoInt(PC_Regs* regs);
// INT 10h and INT 1Ah in real mode, through DPMI 0300h.
void SIM_RealVideo(RealModeRegs* r);
void SIM_RealClock(RealModeRegs* r);

// --- The DPMI host (sim_dpmi.cpp) and DOS (sim_dos.cpp) ------------------------------------

// A failed call: the error code in AX, carry set.
void SIM_Fail(PC_Regs* regs, uint16_t code);
void SIM_Dpmi(PC_Regs* regs);
void SIM_Dos(PC_Regs* regs);

// --- The seam, the timer and the runs (sim.cpp) --------------------------------------------

extern bool SIM_Running; // the program (not a test or the runner) is executing

// Ends the run from inside a platform call: SIM_Invoke and SIM_RunProgram return.
[[noreturn]] void SIM_Stop(const char* why);
// Logs a platform call; true when this is the one that is to fail.
bool SIM_Log(const char* name);
// Runs what the vector points at: the program's entry, or the default of the BIOS or DOS.
// Returns false when it is the default.
bool SIM_Dispatch(uint8_t vector);
// Delivers the timer interrupts that are due (between instructions: at the end of seam calls).
void SIM_Deliver();

#endif
