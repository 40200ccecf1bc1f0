// trackscr's shell: one borderless window, a message loop that gives
// messages priority, and a frame of the scene whenever the queue is empty and
// the application is active. trackscr.cpp and saver.cpp are the entry points
// of the two programs built on it.
#include "win/trackscr.h"

#include "core/gfx.h"
#include "scene/kvx.h"

#include <stdlib.h>
#include <string.h>

HWND WIN_hWnd;
WNDPROC WIN_Proc = WIN_WndProc;
int32_t WIN_Active;
DWORD WIN_StartTime;
uint32_t* WIN_Canvas;

void WIN_Reset(void) {
    WIN_hWnd = NULL;
    WIN_Active = 0;
    WIN_StartTime = 0;
    WIN_Canvas = NULL;
    WIN_Proc = WIN_WndProc;
}

// A failed start-up step is reported by name; the exit status tells a
// script that the program never ran.
static int WIN_Fail(const char* step) {
    MessageBoxA(NULL, step, "ERROR", MB_ICONWARNING);
    return 1;
}

LRESULT CALLBACK WIN_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATEAPP:
        WIN_Active = (int32_t)wParam;
        break;
    case WM_SETCURSOR:
        SetCursor(NULL);
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            PostMessageA(hWnd, WM_CLOSE, 0, 0);
        } else if (wParam == VK_SPACE) {
            DDRAW_ToggleFps();
        }
        break;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) {
            return 0;
        }
        break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

int WIN_Init(HINSTANCE hInstance, int nCmdShow) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WIN_Proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hIcon = LoadIconA(hInstance, IDI_APPLICATION);
    wc.hbrBackground = NULL;
    wc.lpszMenuName = NULL;
    wc.lpszClassName = "cname";
    if (!RegisterClassA(&wc)) {
        return 0;
    }
    // The desktop size before the presenter changes the mode.
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    WIN_hWnd = CreateWindowExA(0, "cname", "cname", WS_POPUP, 0, 0, width, height, NULL, NULL,
                               hInstance, NULL);
    if (!WIN_hWnd) {
        return 0;
    }
    ShowWindow(WIN_hWnd, nCmdShow);
    UpdateWindow(WIN_hWnd);
    SetFocus(WIN_hWnd);
    return 1;
}

// The clock runs on while the application is inactive, so the animation
// resumes at wall-clock time; the unsigned difference survives the counter's wrap.
static float WIN_SceneTime(void) {
    DWORD elapsed = timeGetTime() - WIN_StartTime;
    return (float)(elapsed / 1000.0);
}

// One message per pass, so a backlog is drained before the next frame.
static void WIN_Loop(MSG* msg) {
    int done = 0;
    while (!done) {
        if (PeekMessageA(msg, NULL, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(msg, NULL, 0, 0)) {
                done = 1;
            }
            TranslateMessage(msg);
            DispatchMessageA(msg);
        } else if (WIN_Active) {
            KVX_Render(WIN_Canvas, WIN_SceneTime());
            // A frame that did not reach the back buffer is not shown: the
            // screen keeps the last one.
            if (DDRAW_Present()) {
                DDRAW_Flip();
            }
        } else {
            WaitMessage();
        }
    }
}

int WIN_Run(HINSTANCE hInstance, int nCmdShow) {
    MSG msg;
    memset(&msg, 0, sizeof msg);

    if (!WIN_Init(hInstance, nCmdShow)) {
        return WIN_Fail("WIN_Init");
    }
    size_t bytes = (size_t)SCR_Width * SCR_Height * SCR_Bpp / 8;
    WIN_Canvas = (uint32_t*)malloc(bytes);
    if (!WIN_Canvas) {
        return 1;
    }
    memset(WIN_Canvas, 0, bytes);
    if (!DDRAW_Init(SCR_Width, SCR_Height, SCR_Bpp, WIN_hWnd)) {
        return WIN_Fail("DDRAW_Init");
    }
    if (!KVX_Init()) {
        return WIN_Fail("KVX_Init");
    }
    WIN_StartTime = timeGetTime();
    WIN_Loop(&msg);
    KVX_Done();
    return (int)msg.wParam;
}
