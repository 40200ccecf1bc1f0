// The scene clock and the frame-rate overlay as the Windows program forms them,
// for every host that imitates it. Nothing here reads a clock: the host passes
// in its own millisecond reading (SDL_GetTicks, the page's performance.now, a
// test's counter), so any free-running 32-bit millisecond clock will do.
#ifndef METER_METER_H
#define METER_METER_H

#include <stddef.h>
#include <stdint.h>

extern int METER_ShowFps;        // overlay shown (1) or not (0); 0 at start
extern int32_t METER_FrameCount; // frames shown since the measuring window began
extern uint32_t METER_FpsTick;   // clock reading at which the window began, ms
extern float METER_Fps;          // last measured rate; 0.0 until the first measurement

// Seconds since start as the scene wants them: the unsigned 32-bit difference of
// two millisecond readings (a wrap between them still counts right), divided by
// 1000 in double precision and rounded once to single precision.
float METER_SceneTime(uint32_t nowMs, uint32_t startMs);

// Opens a measuring window at the clock reading nowMs.
void METER_Start(uint32_t nowMs);
// Counts one shown frame; while the overlay is on, takes a measurement once the
// window has lasted more than 1000 ms at nowMs, and opens the next window.
void METER_Frame(uint32_t nowMs);
void METER_Toggle(void);
// The overlay text, "%3.1f fps" of METER_Fps, into text[0 .. size - 1].
void METER_Text(char* text, size_t size);
// While the overlay is on, writes its text in white at the top-left corner of
// a canvas whose rows are clipW pixels apart, clipped to clipW x clipH.
void METER_Draw(uint32_t* canvas, int32_t clipW, int32_t clipH);

#endif
