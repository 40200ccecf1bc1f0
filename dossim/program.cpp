// Loading the program, its heap and the cost of its frames. The executables that link dossim
// wrap malloc, free and KVX_Render (see CMakeLists.txt): allocations the program makes are
// released when it ends, as DOS releases a process's memory, and every frame is logged.
// The memory itself comes from the C library, so that the sanitizers watch it; the heap's
// size is counted as the real runtime spends it, and an allocation past it fails.
#include "dossim/program.h"

#include "dos/console.h"
#include "dos/timer.h"
#include "dos/trackdos.h"
#include "dos/vesa.h"
#include "dosrt/rt.h"
#include "dossim/sim.h"
#include "scene/kvx.h"

#include <cstddef>
#include <cstring>

extern "C" {
void* __real_malloc(size_t size);
void __real_free(void* p);
void* __wrap_malloc(size_t size);
void __wrap_free(void* p);
// KVX_Render(uint32_t*, float) by its linker name.
void __real__Z10KVX_RenderPjf(uint32_t* canvas, float seconds);
void __wrap__Z10KVX_RenderPjf(uint32_t* canvas, float seconds);
}

namespace {
constexpr int SIM_HeapMax = 4096;
struct SIM_HeapBlock {
    void* p;
    uint32_t bytes; // what the block takes of the heap
};
SIM_HeapBlock SIM_Heap[SIM_HeapMax];
int SIM_HeapCount;

// The runtime's cost of a block: a 16-byte header, rounded up to 16 bytes (dosrt/rt.cpp).
uint64_t SIM_BlockBytes(size_t size) {
    return ((uint64_t)size + 16 + 15) & ~(uint64_t)15;
}
} // namespace

void* __wrap_malloc(size_t size) {
    if (!SIM_InProgram()) {
        return __real_malloc(size);
    }
    if (SIM.allocations++ == SIM.config.failAllocation) {
        return nullptr;
    }
    uint64_t bytes = SIM_BlockBytes(size);
    if (SIM.heapUsed + bytes > SIM.config.heapBytes || SIM_HeapCount == SIM_HeapMax) {
        return nullptr;
    }
    void* p = __real_malloc(size);
    if (p) {
        SIM_Heap[SIM_HeapCount++] = {p, (uint32_t)bytes};
        SIM.heapUsed += (uint32_t)bytes;
        SIM.heapPeak = SIM.heapUsed > SIM.heapPeak ? SIM.heapUsed : SIM.heapPeak;
    }
    return p;
}

void __wrap_free(void* p) {
    for (int i = 0; i < SIM_HeapCount; i++) {
        if (SIM_Heap[i].p == p) {
            SIM.heapUsed -= SIM_Heap[i].bytes;
            SIM_Heap[i] = SIM_Heap[--SIM_HeapCount];
            break;
        }
    }
    __real_free(p);
}

const uint32_t* SIM_LastCanvas;

void __wrap__Z10KVX_RenderPjf(uint32_t* canvas, float seconds) {
    if (SIM_InProgram()) {
        SIM_LastCanvas = canvas;
        SIM.frames.push_back(seconds);
        SIM_AdvanceRender();
    }
    __real__Z10KVX_RenderPjf(canvas, seconds);
}

void SIM_LoadProgram() {
    // The simulated program is the DOS build: oscilloscopes in double precision, and the notes
    // from the rand it links, the runtime's DOSRT_Rand itself, unseeded. (Tools draw the same
    // sequence with KVX_DosRand; the screenshot tests hold the two together.)
    KVX_UseHost(KVX_SCOPES_DOS);
    DOSRT_SeedRand(1);
    KVX_SetDrawSource(DOSRT_Rand);
    SIM_LastCanvas = nullptr;
    TIMER_Ticks = SIM.config.startTicks;
    TIMER_OldVector = TIMER_FarPtr{};
    VESA_InfoBuffer = DosBuffer{};
    VESA_InfoFlat = 0;
    VESA_ModeBuffer = DosBuffer{};
    VESA_ModeFlat = 0;
    std::memset(&VESA_Regs, 0, sizeof VESA_Regs);
    VESA_FrameBuffer = 0;
    VESA_RowByRow = 0;
    VESA_Converter = nullptr;
    VESA_Mode = 0;
    VESA_Error = nullptr;
    DOS_BreakSeen = 0;
    DOS_OldBreak = TIMER_FarPtr{};
    DOS_BreakHooked = 0;
    DOS_Frames = 0;
    DOS_LoopTicks = 0;
    DOS_Clock = nullptr;
    for (int r = 0; r < KVX_PatternCount; r++) {
        PatternRows[r] = nullptr;
    }
}

void SIM_UnloadProgram() {
    while (SIM_HeapCount > 0) {
        __real_free(SIM_Heap[--SIM_HeapCount].p);
    }
    SIM.heapUsed = 0;
    for (int r = 0; r < KVX_PatternCount; r++) {
        PatternRows[r] = nullptr;
    }
}
