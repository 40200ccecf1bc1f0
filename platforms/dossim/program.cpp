// Loading the program, its heap and the cost of its frames. The executables that link dossim
// wrap malloc and free (see CMakeLists.txt): allocations the program makes are released when
// it ends, as DOS releases a process's memory. Every frame is logged through DOS_OnFrame.
// The memory itself comes from the C library, so that the sanitizers watch it; the heap's
// size is counted as the real runtime spends it, and an allocation past it fails.
#include "platforms/dossim/program.h"

#include "dos/timer.h"
#include "dos/trackdos.h"
#include "platforms/dosrt/rt.h"
#include "platforms/dossim/sim.h"
#include "scene/tools.h"

#include <cstddef>

extern "C" {
void* __real_malloc(size_t size);
void __real_free(void* p);
void* __wrap_malloc(size_t size);
void __wrap_free(void* p);
}

namespace {
constexpr int SIM_HeapMax = 4096;
struct SIM_HeapBlock {
    void* p;
    uint32_t bytes; // what the block takes of the heap
};
SIM_HeapBlock SIM_Heap[SIM_HeapMax];
int SIM_HeapCount;

// The runtime's cost of a block: a 16-byte header, rounded up to 16 bytes (platforms/dosrt/rt.cpp).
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

namespace {
void SIM_OnFrame(const uint32_t* canvas, float seconds) {
    SIM_LastCanvas = canvas;
    SIM.frames.push_back(seconds);
    SIM_AdvanceRender();
}
} // namespace

void SIM_LoadProgram() {
    // The simulated program is the DOS build: oscilloscopes in double precision, and the notes
    // from the rand it links, the runtime's DOSRT_Rand itself, unseeded. (Tools draw the same
    // sequence with KVX_DosRand; the screenshot tests hold the two together.)
    KVX_UseHost(KVX_SCOPES_DOS);
    DOSRT_SeedRand(1);
    KVX_SetGenerator(DOSRT_Rand);
    SIM_LastCanvas = nullptr;
    DOS_Reset();
    DOS_OnFrame = SIM_OnFrame;
    TIMER_Ticks = SIM.config.startTicks;
}

void SIM_UnloadProgram() {
    while (SIM_HeapCount > 0) {
        __real_free(SIM_Heap[--SIM_HeapCount].p);
    }
    SIM.heapUsed = 0;
}
