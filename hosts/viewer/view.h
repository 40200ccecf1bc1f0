// trackview: the scene in a desktop window, with the Windows program's keys,
// clock and frame-rate overlay (the clock and the overlay are hosts/meter/'s). The host
// is split in two: view_fit.cpp is plain arithmetic on numbers and pixels (no
// SDL), view_sdl.cpp and view_main.cpp are the thin layer on SDL2, with the
// X window-manager workaround in view_wm.cpp and the screensaver hack in
// view_hack.cpp.
#ifndef VIEWER_VIEW_H
#define VIEWER_VIEW_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

// ---- Window geometry and the whole-factor scaler (view_fit.cpp) ----

typedef struct {
    int x, y, w, h;
} VIEW_Rect;

// The largest whole factor by which the scene fits an area of w x h; at least 1.
int VIEW_ScaleFor(int w, int h);
// Where the scene goes in an output of w x h pixels: the largest whole multiple
// that fits, centred (letterboxed); an output smaller than the scene gets the
// scene scaled down with its aspect kept, so it is never cut off.
VIEW_Rect VIEW_FitRect(int w, int h);
// Copies the scene (SCR_Width x SCR_Height words) into the rectangle `to` of an
// output whose rows are `pitch` words apart, nearest-neighbour: a whole factor
// writes each output pixel once; a smaller rectangle picks one source pixel for
// each output pixel. The output must hold the whole rectangle.
void VIEW_Scale(const uint32_t* scene, uint32_t* out, int pitch, VIEW_Rect to);

// An X window id as X holds it: decimal, 0x hex (or 0 octal), a digit first,
// 1 to 2^32 - 1. 1 with *id set; 0 for anything else (a sign, blanks, more
// than 32 bits, not a number).
int VIEW_ParseWindowId(const char* text, unsigned long* id);

// ---- S's picture (view_shot.cpp) ----

// Writes w x h pixels as a PNG named `name`: 1 written as an unnamed file that
// got its name when complete (O_TMPFILE and linkat), never over a file of that
// name (a failure with errno EEXIST); 2 through a temporary name and a rename
// (a file system without unnamed files); 0 after a failure, with a one-line
// message in error.
int VIEW_WriteShot(const char* name, const uint32_t* pixels, int w, int h, char* error,
                   size_t size);
// For tests: called once the picture is written, before it gets its name.
extern void (*VIEW_ShotHook)(void);

// ---- The scene's clock, with pause and single steps (view_fit.cpp) ----

typedef struct {
    uint32_t startMs; // while running: the clock reading at SceneTime 0
    int paused;
    uint32_t heldMs; // while paused: the scene's milliseconds at the pause
    int32_t steps;   // while paused: frames of 1/60 s stepped since (may be < 0)
} VIEW_Clock;

void VIEW_ClockStart(VIEW_Clock* clock, uint32_t nowMs);
// The SceneTime at the clock reading nowMs: hosts/meter/'s while running; while
// paused the time of the pause moved by the steps, never below 0.
float VIEW_ClockTime(const VIEW_Clock* clock, uint32_t nowMs);
// Pauses, or resumes where the paused time stands (to the millisecond).
void VIEW_ClockPause(VIEW_Clock* clock, uint32_t nowMs);
// While paused, moves the time by frames of 1/60 s (not below 0); else nothing.
void VIEW_ClockStep(VIEW_Clock* clock, int frames);

// ---- The SDL layer (view_sdl.cpp) ----

typedef struct {
    int scale;              // window scale factor; 0 picks the largest that fits the desktop
    int fullscreen;         // start in desktop full screen
    int verbose;            // report the renderer at start and the frame rate at the end
    const char* renderer;   // "auto" (or null), "surface", or one of SDL's render drivers
    int host;               // KVX_SCOPES_WIN or KVX_SCOPES_DOS
    unsigned long windowId; // -window-id's or $XSCREENSAVER_WINDOW's X window; 0 for none
    int windowFromEnv;      // windowId came from $XSCREENSAVER_WINDOW
    int root;               // -root: draw into the root window (or $XSCREENSAVER_WINDOW)
    int fps;                // -fps: the frame-rate overlay from the start
} VIEW_Options;

extern int VIEW_Active;          // non-zero while the window is shown (not minimised or hidden)
extern uint64_t VIEW_SceneTicks; // performance-counter ticks spent in KVX_Render, for --verbose

// The renderer names --renderer takes, for messages: "auto, surface, ...".
const char* VIEW_RendererNames(void);
// 1 when --renderer takes the name.
int VIEW_KnownRenderer(const char* name);

// Opens the display, the window and the presenter (SDL's renderer and a
// streaming texture, or the window's own surface).
// 1 on success; 0 after a one-line message on stderr.
int VIEW_Open(const VIEW_Options* options);
// Copies the canvas to the window, counts the frame, draws the overlay when it
// is on, and presents (with vertical sync where the renderer has it).
void VIEW_Present(const uint32_t* canvas);
void VIEW_ToggleFullscreen(void);
// Follows an event of our window: shown/hidden, and the display whose refresh
// paces us. Events of other windows are left alone.
void VIEW_WindowEvent(uint32_t windowId, int event);
// With --verbose: what the platform gave us, or the mean frame rate and the
// cost of a present since VIEW_Open after the loop.
void VIEW_Report(int atEnd);
void VIEW_Close(void);
// The window drawn into (ours, or SDL's handle on the other program's).
struct SDL_Window* VIEW_SdlWindow(void);

// ---- The window's real size on X (view_wm.cpp) ----

struct SDL_Window;
// Makes the window's real size and SDL's agree: without a window manager the
// window is resized (to the display in full screen) as one would; with one
// that left it otherwise, SDL is told the real size. Nothing off X.
void VIEW_FollowRealSize(struct SDL_Window* window);
// 1 on an X server without a window manager: there a window's size and place
// are ours to keep; 0 otherwise.
int VIEW_Unmanaged(struct SDL_Window* window);

// Blocks until an event waits or a signal that is in `stops` arrives: SDL's own
// wait goes on through signals, so on X the wait is ours, on SDL's connection,
// with the signals let in only while it sleeps (no signal is missed between
// the look at *stop and the sleep). Elsewhere SDL's wait, a tenth of a second
// at a time.
void VIEW_WaitEvent(struct SDL_Window* window, const volatile sig_atomic_t* stop,
                    const sigset_t* stops);

// ---- Another program's window: the screensaver hack (view_hack.cpp) ----

// The X window to draw into instead of a window of our own: -window-id's, else
// $XSCREENSAVER_WINDOW's, else with -root the root window; 0 for none.
// 1 on success; 0 after a one-line message (no such window, no display).
int VIEW_HackTarget(const VIEW_Options* options, unsigned long* window);
// Starts watching the window on a connection of our own; 0 after a message.
int VIEW_HackWatch(unsigned long window);
// What became of the window since the last call: -1 gone, 1 a new size (in
// *w, *h), 0 nothing.
int VIEW_HackPoll(int* w, int* h);
void VIEW_HackDone(void);

#endif
