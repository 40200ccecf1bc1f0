// trackview: the scene in a desktop window, with the Windows program's keys,
// clock and frame-rate overlay (the clock and the overlay are meter/'s). The host
// is split in two: view_fit.cpp is plain arithmetic on numbers (no SDL),
// view_sdl.cpp and view_main.cpp are the thin layer on SDL2.
#ifndef VIEWER_VIEW_H
#define VIEWER_VIEW_H

#include <stdint.h>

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
