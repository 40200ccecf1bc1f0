// The simulated side of the program's loading and ending, and its heap.
#ifndef DOSSIM_PROGRAM_H
#define DOSSIM_PROGRAM_H

#include <stdint.h>

// Puts the program's module state as a fresh load has it.
void SIM_LoadProgram();
// Releases what the program took from the heap, as the end of a DOS process does.
void SIM_UnloadProgram();
// Advances the virtual clock by the cost of painting one frame.
void SIM_AdvanceRender();
bool SIM_InProgram();
// The canvas of the program's last frame (0 before the first), for tests that compare the
// screen with it.
extern const uint32_t* SIM_LastCanvas;

#endif
