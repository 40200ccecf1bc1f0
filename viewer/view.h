// trackview: the scene in a desktop window, with the Windows program's keys,
// clock and frame-rate overlay. The host is split in two: view_clock.cpp and
// view_fit.cpp are plain arithmetic on numbers (no SDL), view_sdl.cpp and
// view_main.cpp are the thin layer on SDL2.
#ifndef VIEWER_VIEW_H
#define VIEWER_VIEW_H

#include <stddef.h>
#include <stdint.h>

// ---- Clock and frame-rate overlay (view_clock.cpp) ----

// Milliseconds of a free-running 32-bit clock. The host points it at SDL's
// millisecond counter; tests point it at a clock of their own.
extern uint32_t (*VIEW_Clock)(void);

extern int VIEW_ShowFps;        // overlay shown (1) or not (0); 0 at start
extern int32_t VIEW_FrameCount; // frames presented since the measuring window began
extern uint32_t VIEW_FpsTick;   // VIEW_Clock reading at which the window began
extern float VIEW_Fps;          // last measured rate; 0.0 until the first measurement

// Seconds since start as the scene wants them: the unsigned 32-bit difference of
// two millisecond readings (a wrap between them still counts right), divided by
// 1000 in double precision and rounded once to single precision.
float VIEW_SceneTime(uint32_t nowMs, uint32_t startMs);

// Opens the first measuring window at the current clock reading.
void VIEW_FpsStart(void);
// Counts one presented frame; while the overlay is on, takes a measurement
// once the window has lasted more than 1000 ms.
void VIEW_FpsFrame(void);
void VIEW_ToggleFps(void);
// The overlay text, "%3.1f fps" of VIEW_Fps, into text[0 .. size - 1].
void VIEW_FpsText(char* text, size_t size);

// ---- Window geometry (view_fit.cpp) ----

typedef struct {
    int x, y, w, h;
} VIEW_Rect;

// The largest whole factor by which the scene fits an area of w x h; at least 1.
int VIEW_ScaleFor(int w, int h);
// Where the scene goes in an output of w x h pixels: the largest whole multiple
// that fits, centred (letterboxed); an output smaller than the scene gets the
// scene scaled down with its aspect kept, so it is never cut off.
VIEW_Rect VIEW_FitRect(int w, int h);

// ---- The SDL layer (view_sdl.cpp) ----

typedef struct {
    int scale;      // window scale factor; 0 picks the largest that fits the desktop
    int fullscreen; // start in desktop full screen
    int verbose;    // report the renderer at start and the frame rate at the end
} VIEW_Options;

extern int VIEW_Active; // non-zero while the window is shown (not minimised or hidden)

// Opens the display, the window, the renderer and the streaming texture.
// 1 on success; 0 after a one-line message on stderr.
int VIEW_Open(const VIEW_Options* options);
// Copies the canvas into the texture, counts the frame, draws the overlay when
// it is on, and presents with vertical sync.
void VIEW_Present(const uint32_t* canvas);
void VIEW_ToggleFullscreen(void);
// Follows a window event: shown/hidden, and the display whose refresh paces us.
void VIEW_WindowEvent(int event);
// With --verbose: what the platform gave us, or the mean frame rate since
// VIEW_Open after the loop.
void VIEW_Report(int atEnd);
void VIEW_Close(void);

#endif
