// The Windows host: the application shell (main.cpp) and the DirectDraw
// presenter (present.cpp), with the entry points of trackscr.exe (trackscr.cpp)
// and of the screensaver tracksaver.scr (saver.cpp). All build against the
// platform's headers, or against the stand-in layer in platforms/winstub/ for the tests on Linux.
#ifndef WIN_TRACKSCR_H
#define WIN_TRACKSCR_H

#include <windows.h>
#include <mmsystem.h>
#include <ddraw.h>

#include <stdint.h>

// Shell.
extern HWND WIN_hWnd;
extern int32_t WIN_Active;
extern DWORD WIN_StartTime;
extern uint32_t* WIN_Canvas;
// The window class's procedure: WIN_WndProc, or the screensaver's in front of it.
extern WNDPROC WIN_Proc;

int WIN_Init(HINSTANCE hInstance, int nCmdShow);
LRESULT CALLBACK WIN_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Every value of the shell back to what it is when the program starts; frees nothing. For a
// process that runs WinMain more than once (the tests).
void WIN_Reset(void);
// The whole program: window, canvas, display, scene, loop; the exit status.
int WIN_Run(HINSTANCE hInstance, int nCmdShow);

// Presenter.
extern LPDIRECTDRAW7 DDRAW_Object;
extern LPDIRECTDRAWSURFACE7 DDRAW_Primary;
extern LPDIRECTDRAWSURFACE7 DDRAW_Back;
extern int32_t DDRAW_ShowFps;
extern int32_t DDRAW_FrameCount;
extern DWORD DDRAW_FpsTick;
extern float DDRAW_Fps;

int DDRAW_Init(int32_t width, int32_t height, int32_t bpp, HWND hWnd);
// 1 when the back buffer now holds the canvas. A flip swaps the chain, so
// after a skipped copy the back buffer holds the frame before last (or
// nothing, after a restore): that one must not be flipped.
int DDRAW_Present(void);
void DDRAW_Flip(void);
void DDRAW_ToggleFps(void);
int32_t DDRAW_GetPitch(void);
void* DDRAW_Lock(void);
void DDRAW_Unlock(void);
// Every value of the presenter back to what it is when the program starts; releases nothing.
void DDRAW_Reset(void);

// Screensaver: what the command line asks for, as Windows' screensaver
// conventions put it (/s, /p HWND, /c[:HWND]; also -s, /S, /p:HWND).
enum {
    SAVER_Bad = 0,      // not a screensaver command line
    SAVER_Full = 1,     // /s: full screen until the user comes back
    SAVER_Preview = 2,  // /p HWND: a small picture inside that window
    SAVER_Settings = 3, // /c, or no argument: the settings box
};
// The mode, and in *window the HWND given (null when none).
int SAVER_Parse(const char* cmdLine, HWND* window);
// In front of WIN_WndProc for /s: a key, a click or a real mouse move ends it.
LRESULT CALLBACK SAVER_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The first mouse position /s saw (SAVER_MouseSeen 0 until then).
extern int32_t SAVER_MouseSeen;
extern POINT SAVER_Mouse;
// The saver's values back to what they are when it starts.
void SAVER_Reset(void);

#endif
