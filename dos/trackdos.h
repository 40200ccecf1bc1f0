// The DOS program's entry function, called by the runtime (real or simulated), and what the
// probes built from the same loop (platforms/dosrt/probe) read and set.
#ifndef DOS_TRACKDOS_H
#define DOS_TRACKDOS_H

#include <stdint.h>

// Both arguments are ignored. 0 after a normal end, 1 when the program could not start (after
// printing one line that names the cause).
int DOS_Main(int argc, char** argv);

// What the last run of the loop did: the frames it painted and showed, and the ticks from its
// start to the key that ended it.
extern uint32_t DOS_Frames;
extern uint32_t DOS_LoopTicks;

// Turns the ticks elapsed since the loop started into the SceneTime of the next frame. 0 (the
// program itself) is elapsed / TIMER_Rate; a probe that shows one moment sets its own.
typedef float (*DOS_SceneClock)(uint32_t elapsed);
extern DOS_SceneClock DOS_Clock;

// Called, when set, just before each frame is painted, with the canvas and the frame's
// SceneTime: the simulated PC counts the frames and their cost with it. 0 in the program.
typedef void (*DOS_FrameHook)(const uint32_t* canvas, float seconds);
extern DOS_FrameHook DOS_OnFrame;

// Every value of the program (this loop, the timer, the console, the presenter) back to what
// it is when the program is loaded; frees nothing. For a process that runs DOS_Main more than
// once, as the simulated PC does.
void DOS_Reset(void);

#endif
