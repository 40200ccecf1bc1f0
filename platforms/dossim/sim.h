// A simulated PC under the DOS program: the other side of dos/seam.h.
//
// Flat addresses index one reserved 4 GiB range in which only what a PC would offer is
// accessible: conventional memory (read-write, but for its first page: the interrupt table and
// the BIOS's and DOS's data, read-only), the video BIOS ROM (read-only) and the parts of the
// adapter's memory that DPMI 0800h has mapped, which reach the screen only in a mode set with
// the linear frame buffer. Everything else faults, so a stray write by the program stops the
// test. Time is a virtual clock in timer input cycles that every seam
// call advances by a fixed cost; timer interrupts are delivered at the end of seam calls, at
// exactly the rate that the programmed divisor gives.
#ifndef DOSSIM_SIM_H
#define DOSSIM_SIM_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// One mode of the simulated adapter, as its ModeInfoBlock reports it.
struct SIM_Mode {
    uint16_t number = 0x112;
    uint16_t attributes = 0x009B; // supported, colour, graphics, linear frame buffer
    uint16_t pitch = 2560;        // BytesPerScanLine
    uint16_t width = 640;
    uint16_t height = 480;
    uint8_t bpp = 32;
    uint32_t physBase = 0xE0000000; // PhysBasePtr
    uint16_t infoStatus = 0x004F;   // what 4F01h answers for it
    uint16_t setStatus = 0x004F;    // what 4F02h answers for it
};

// A mode with the given number, depth and BytesPerScanLine; the rest as above.
SIM_Mode SIM_MakeMode(uint16_t number, uint8_t bpp, uint16_t pitch, uint16_t width = 640,
                      uint16_t height = 480);

enum SIM_ListPlace { SIM_ListInRom, SIM_ListInInfoBlock };

struct SIM_Adapter {
    bool present = true;          // a VBE BIOS at all (4F00h answered)
    uint16_t infoStatus = 0x004F; // what 4F00h answers
    std::vector<SIM_Mode> modes;  // the mode list, in order
    SIM_ListPlace listPlace = SIM_ListInRom;
    uint16_t totalMemory = 64;       // TotalMemory, 64 KiB units
    uint32_t vramPhys = 0xE0000000;  // where the adapter's memory really is
    uint32_t vramBytes = 64 * 65536; // how much there really is
};

// The adapter's offers that trackdos-sim names: 32, 32pad, 24, 24pad, 16, none.
bool SIM_NamedAdapter(const std::string& name, SIM_Adapter* adapter);

enum SIM_KeyKind { SIM_KeyChar, SIM_KeyExtended, SIM_KeyBreak };

struct SIM_Key {
    double seconds = 0; // arrives at this simulated time
    SIM_KeyKind kind = SIM_KeyChar;
    uint8_t code = ' '; // the character, or the scan code of an extended key
};

struct SIM_Config {
    SIM_Adapter adapter;
    std::vector<SIM_Key> keys;
    uint32_t rtcSeconds = 12 * 3600; // the real-time clock at the start, seconds after midnight
    uint32_t dosParagraphs = 0x9000; // conventional memory free for 0100h
    // Costs on the virtual clock, in microseconds.
    double callMicros = 10;     // each software interrupt
    double portMicros = 1;      // each port write
    double renderMicros = 8000; // each frame the scene paints
    double bytesPerMicro = 100; // reaching video memory: 100 MB/s
    double limitSeconds = 600;  // a run longer than this is a hang
    int failCall = -1;          // the platform call (by index in the log) that fails, or -1
    int failAllocation = -1;    // the program's heap allocation (by index) that fails, or -1
    // The program's heap: the real image's (platforms/dosrt/image.cmake), counted as its runtime
    // counts a block (16 bytes of header, 16-byte aligned).
    uint32_t heapBytes = DOS_PROGRAM_HEAP_BYTES;
    uint32_t startTicks = 0; // TIMER_Ticks when the program is loaded
};

// One platform call in the order the program made it.
struct SIM_Call {
    std::string name; // "DOS 0Bh", "DPMI 0300h", "VBE 4F01h", "BIOS 10h/00h", "BIOS 1Ah/02h" ...
    double seconds;
    bool failed;
};

// The state of the simulated PC that tests examine.
struct SIM_State {
    SIM_Config config;
    uint64_t clock = 0; // virtual time in thousandths of a timer input cycle
    // 8253/8254 channel 0 and the 8259.
    std::vector<uint8_t> controlBytes; // every byte written to port 0x43
    std::vector<uint16_t> divisors;    // every divisor completed on port 0x40
    uint32_t divisor = 0;              // 0 = 65536, the BIOS default
    int divisorLowPending = -1;
    uint64_t nextTick = 0;
    uint64_t ticks = 0;        // timer interrupts delivered
    uint64_t handlerCalls = 0; // of them, run by the program's 0x1C handler
    uint64_t eois = 0;         // non-specific EOIs written to port 0x20
    uint64_t eoisInHandler = 0;
    bool inInterrupt = false;
    // Interrupt vectors 0x1C and 0x23 (offset, selector) and the original ones.
    uint32_t vecOffset[256] = {};
    uint16_t vecSelector[256] = {};
    uint32_t originalOffset[256] = {};
    uint16_t originalSelector[256] = {};
    // Display: 0x03 for text, else the VBE mode number set; whether that was set with the
    // linear frame buffer (bit 14), else it is the banked mode.
    uint16_t displayMode = 0x03;
    bool linear = false;
    std::vector<uint16_t> modeSets;    // BX of every successful 4F02h
    std::vector<uint32_t> lastPicture; // what the screen showed when text mode came back
    int mappings = 0;
    // DOS.
    std::vector<SIM_Key> pending;   // keys not yet read, in arrival order
    std::vector<uint8_t> typeAhead; // characters that arrived and were not read
    std::string output;             // what the program wrote to standard output
    uint32_t nextSegment = 0x1000;
    bool exited = false;
    int exitStatus = -1;
    std::string abort; // why the run was stopped from outside: "hang", "Ctrl-C ended it" ...
    std::vector<SIM_Call> calls;
    std::vector<float> frames; // SceneTime of every frame the scene painted
    int allocations = 0;       // heap allocations the program made
    uint32_t heapUsed = 0;     // bytes of the heap its blocks take now, and at most
    uint32_t heapPeak = 0;
    // Called at the top of each pass (DOS 0Bh), with the virtual time in seconds.
    std::function<void(double)> onPass;
};

extern SIM_State SIM;

// Resets the PC (memory, devices, vectors) for a new run with this configuration.
void SIM_Reset(const SIM_Config& config);
// Runs the DOS program on it as DOS would, to its exit; returns the exit status, or -1 when
// the simulation had to stop it (SIM.abort says why). `entry` takes the place of the runtime's
// entry (DOS_Main), as a probe of platforms/dosrt/probe brings its own.
int SIM_RunProgram(int (*entry)() = nullptr);
// Runs fn(arg), a piece of the program, on the PC; false when the simulation stopped it.
bool SIM_Invoke(void (*fn)(void*), void* arg);

double SIM_Seconds();
// The BIOS time-of-day count (0040:006C).
uint32_t SIM_BiosTicks();
// The real-time clock now, seconds after midnight.
uint32_t SIM_RtcSeconds();
// The screen as it shows now (640 x 480 0x00RRGGBB when a mode is set), and its size.
std::vector<uint32_t> SIM_Screen(int* width, int* height);
bool SIM_VectorIsOriginal(uint8_t vector);
// Writes into conventional memory outside the blocks that 0100h handed out, the BIOS data
// area's tick count and the interrupt table's entries: "" when none, else where.
std::string SIM_StrayWrites();
// The adapter's memory as the adapter sees it (offset 0 = vramPhys).
uint8_t* SIM_Video();
// Reaches simulated memory directly, as the program does (for tests that plant or inspect bytes).
uint8_t* SIM_Memory(uint32_t flat);

#endif
