// Steering and inspecting the stand-in Win32/DirectDraw layer.
//
// The layer records every call the program makes (WINSTUB.calls, one
// "Name(arguments)" text each), keeps one message queue, runs two clocks that
// move only when told, and can make any call that may fail on the platform
// fail: by its place in the call log (failAt) or by name and count (faults).
// Calls that would block for ever on the platform (WaitMessage or GetMessageA
// on an empty queue) and runaway loops (more calls than callBudget) are
// turned into a quit message and noted in WINSTUB.violations, so a faulty
// program ends its test instead of hanging it.
//
// It is as strict as the platform where a lenient stand-in would let a fault
// through: a flip swaps the two buffers (the back buffer then holds the frame
// before last), ShowWindow activates the application only later, the display
// mode and the flipping chain need the exclusive level, Lock refuses a wrong
// dwSize, Unlock a surface that is not locked, and Restore fails while the
// display belongs to another program.
#ifndef WINSTUB_WINSTUB_H
#define WINSTUB_WINSTUB_H

#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct WINSTUB_Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

// Calls nth .. nth + times - 1 (1-based, per name) of `name` fail with
// `result`; Win32 calls fail with their own failure value instead.
struct WINSTUB_Fault {
    std::string name;
    int nth;
    HRESULT result;
    int times;
};

struct WINSTUB_Mode {
    DWORD width;
    DWORD height;
    DWORD bpp;
};

struct WINSTUB_State {
    // What the program did.
    std::vector<std::string> calls;
    std::vector<char> failable; // per call: the platform call can fail
    std::vector<char> failed;   // per call: the layer made it fail
    std::vector<WINSTUB_Box> boxes;
    std::vector<std::string> texts;      // TextOutA strings, in order
    std::vector<std::string> violations; // misuse of the platform, hangs
    int hung;

    // Failure injection.
    long failAt;
    HRESULT failAtResult; // what a DirectDraw call at failAt answers
    std::vector<WINSTUB_Fault> faults;
    int stillDrawing; // the next Flip calls answer DDERR_WASSTILLDRAWING
    long callBudget;

    // Clocks: each reading returns the value, then adds the step.
    DWORD mmTime, mmStep;
    DWORD tickCount, tickStep;

    // The machine.
    int screenWidth, screenHeight;
    std::vector<WINSTUB_Mode> modes; // what SetDisplayMode accepts
    int modeBurst;                   // messages posted by a mode change
    int activateOnShow;              // WINSTUB_Activate* below
    LONG backPitch;                  // pitch the back buffer's lock reports
    int lockNullSurface;             // a successful lock hands out no pointer

    // Window manager.
    WNDCLASSA wndClass;
    int classRegistered;
    int windowCreated;
    int windowDestroyed;
    DWORD windowStyle;
    int windowX, windowY, windowWidth, windowHeight;
    std::deque<MSG> queue;
    HCURSOR cursor; // the pointer shown; null = hidden
    int screenSaverStarted;
    int monitorPoweredDown;
    LRESULT defWindowResult; // what default processing answers in general

    // Another program's window (the screensaver preview's parent): its client
    // size, and whether it is gone.
    int otherWidth, otherHeight;
    int otherDestroyed;
    // Timers and painting of the program's window.
    UINT timerElapse; // 0: no timer
    int paintPending;
    int stretchMode;
    struct Stretch {
        int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
        BITMAPINFOHEADER header;
        UINT usage;
        DWORD rop;
        int mode; // the stretch mode then
        std::vector<uint32_t> bits;
    };
    std::vector<Stretch> stretches; // StretchDIBits calls, with a copy of the bits

    // DirectDraw.
    int objectCreated;
    DWORD cooperativeFlags;
    WINSTUB_Mode mode;
    int modeSet;
    int chainCreated;
    std::vector<uint8_t> backMemory;  // mode.height rows of max(backPitch, a row) bytes
    std::vector<uint8_t> frontMemory; // what the display shows; a flip swaps the two
    int backLocked;
    int dcHeld;
    int lost;
    int displayAway; // another program has the display: Restore fails
    int flips;       // flips that showed a frame
    int restores;    // successful restores

    // Test hooks, called from inside the platform calls.
    std::function<void()> onWait; // WaitMessage, before it looks at the queue
    std::function<void()> onFlip; // after each shown frame
};

extern WINSTUB_State WINSTUB;

// When the window that ShowWindow shows becomes the active application.
enum {
    WINSTUB_ActivateNever = 0, // only by a WM_ACTIVATEAPP the test posts
    WINSTUB_ActivateAtOnce = 1,
    // The platform sends WM_ACTIVATEAPP during the program's next message call
    // (PeekMessageA, GetMessageA or WaitMessage): the default.
    WINSTUB_ActivateLater = 2,
};

// Back to a freshly booted machine with an 800 x 600 desktop; the canvas-sized blocks handed
// out since the last reset (the program's canvas) go back, as at the end of its process.
void WINSTUB_Reset(void);
HINSTANCE WINSTUB_Instance(void);
HWND WINSTUB_Window(void);
// Another program's window; WINSTUB_DestroyOther ends it, and with it (as
// Windows does) the program's window when that is its child, unless
// `orphan` (a parent whose process ended without a word).
HWND WINSTUB_OtherWindow(void);
void WINSTUB_DestroyOther(int orphan);
// Queues a message as if the platform had posted it (not logged).
void WINSTUB_Post(UINT msg, WPARAM wParam, LPARAM lParam);
void WINSTUB_Key(WPARAM vk);
// Switching away from the exclusive program loses its surfaces; the display
// stays away (Restore fails) until WM_ACTIVATEAPP(1) reaches the program.
void WINSTUB_LoseSurfaces(void);
// Adds a line to the call log (for fakes beside the layer); not failable.
void WINSTUB_Note(const char* fmt, ...);
int WINSTUB_Count(const char* name);
// The calls whose names start with prefix, in order.
std::vector<std::string> WINSTUB_Calls(const char* prefix);

// Size of the program's canvas; an allocation of exactly this size is logged
// as "malloc(bytes)" and may be made to fail like a platform call.
constexpr size_t WINSTUB_CanvasBytes = 640 * 480 * 4;

#endif
