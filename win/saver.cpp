// tracksaver.scr: the scene as a Windows screensaver. Windows starts it with
// /s to run full screen, /p HWND to draw the small preview inside the display
// settings' window, and /c (or nothing) for its settings. /s runs trackscr's
// own shell and presenter; only the window procedure in front differs.
#include "win/trackscr.h"

#include "core/gfx.h"
#include "scene/kvx.h"

#include <stdlib.h>
#include <string.h>

int32_t SAVER_MouseSeen;
POINT SAVER_Mouse;

void SAVER_Reset(void) {
    SAVER_MouseSeen = 0;
    SAVER_Mouse.x = 0;
    SAVER_Mouse.y = 0;
}

static const char SAVER_Title[] = "tracksaver";

// A move of the pointer by this many pixels or fewer is jitter (a desk
// knocked, an optical mouse's noise), not the user coming back.
static const LONG SAVER_Jitter = 4;

static const char* SAVER_Blank(const char* s) {
    while (*s == ' ' || *s == '\t') {
        s++;
    }
    return s;
}

int SAVER_Parse(const char* cmdLine, HWND* window) {
    *window = NULL;
    const char* s = SAVER_Blank(cmdLine ? cmdLine : "");
    if (*s == 0) {
        return SAVER_Settings;
    }
    if (*s != '/' && *s != '-') {
        return SAVER_Bad;
    }
    int mode;
    switch (s[1] | 0x20) {
    case 's':
        mode = SAVER_Full;
        break;
    case 'p':
        mode = SAVER_Preview;
        break;
    case 'c':
        mode = SAVER_Settings;
        break;
    default:
        return SAVER_Bad;
    }
    s += 2;
    // The window handle follows after a colon or blanks, in decimal.
    if (*s == ':') {
        s++;
    } else if (*s != 0 && *s != ' ' && *s != '\t') {
        return SAVER_Bad;
    }
    s = SAVER_Blank(s);
    if (*s >= '0' && *s <= '9' && mode != SAVER_Full) {
        uint64_t value = 0;
        for (; *s >= '0' && *s <= '9'; s++) {
            uint64_t digit = (uint64_t)(*s - '0');
            if (value > ((uint64_t)UINTPTR_MAX - digit) / 10) {
                return SAVER_Bad;
            }
            value = value * 10 + digit;
        }
        *window = (HWND)(uintptr_t)value;
    }
    if (*SAVER_Blank(s) != 0 || (mode == SAVER_Preview && *window == NULL)) {
        return SAVER_Bad;
    }
    return mode;
}

static void SAVER_Quit(HWND hWnd) {
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK SAVER_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        SAVER_Quit(hWnd);
        return 0;
    case WM_MOUSEMOVE: {
        // The window's appearance under the pointer sends a move of its own:
        // the first one only says where the pointer rests.
        POINT at;
        at.x = (int16_t)(lParam & 0xFFFF);
        at.y = (int16_t)((lParam >> 16) & 0xFFFF);
        if (!SAVER_MouseSeen) {
            SAVER_MouseSeen = 1;
            SAVER_Mouse = at;
        } else if (labs((long)(at.x - SAVER_Mouse.x)) > SAVER_Jitter ||
                   labs((long)(at.y - SAVER_Mouse.y)) > SAVER_Jitter) {
            SAVER_Quit(hWnd);
        }
        return 0;
    }
    }
    return WIN_WndProc(hWnd, msg, wParam, lParam);
}

// The preview: the scene scaled into the settings' window with GDI, a frame
// on every timer tick, until the window goes.
static HWND SAVER_Parent;
static uint32_t* SAVER_PreviewCanvas;
static DWORD SAVER_PreviewStart;
static const UINT_PTR SAVER_Timer = 1;

static void SAVER_PaintPreview(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hWnd, &ps);
    if (!dc) {
        return;
    }
    RECT r;
    GetClientRect(hWnd, &r);
    BITMAPINFO bmi;
    memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = SCR_Width;
    bmi.bmiHeader.biHeight = -SCR_Height; // top row first, as the canvas
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // Every preview pixel is one pixel of the scene: blending would smear the
    // one-pixel text and traces into grey.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, r.right - r.left, r.bottom - r.top, 0, 0, SCR_Width, SCR_Height,
                  SAVER_PreviewCanvas, &bmi, DIB_RGB_COLORS, SRCCOPY);
    EndPaint(hWnd, &ps);
}

static LRESULT CALLBACK SAVER_PreviewProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        // Windows destroys the child with its parent; a parent in another
        // process that ends without destroying it is caught here.
        if (!IsWindow(SAVER_Parent)) {
            DestroyWindow(hWnd);
            return 0;
        }
        KVX_Render(SAVER_PreviewCanvas, (float)((timeGetTime() - SAVER_PreviewStart) / 1000.0));
        InvalidateRect(hWnd, NULL, FALSE);
        return 0;
    case WM_PAINT:
        SAVER_PaintPreview(hWnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        KillTimer(hWnd, SAVER_Timer);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

static int SAVER_Box(HWND owner, const char* text, UINT style) {
    MessageBoxA(owner, text, SAVER_Title, style);
    return 0;
}

static int SAVER_PreviewLoop(HINSTANCE hInstance, HWND parent);

static int SAVER_RunPreview(HINSTANCE hInstance, HWND parent) {
    if (!IsWindow(parent)) {
        SAVER_Box(NULL, "/p wants the number of an existing window", MB_OK | MB_ICONWARNING);
        return 2;
    }
    SAVER_Parent = parent;
    size_t bytes = (size_t)SCR_Width * SCR_Height * SCR_Bpp / 8;
    SAVER_PreviewCanvas = (uint32_t*)calloc(1, bytes);
    if (!SAVER_PreviewCanvas || !KVX_Init()) {
        return 1;
    }
    int status = SAVER_PreviewLoop(hInstance, parent);
    KVX_Done();
    free(SAVER_PreviewCanvas);
    SAVER_PreviewCanvas = NULL;
    return status;
}

// The preview's window inside the parent, its timer and its messages.
static int SAVER_PreviewLoop(HINSTANCE hInstance, HWND parent) {
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = SAVER_PreviewProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.lpszClassName = "tracksaverpreview";
    RECT r;
    if (!RegisterClassA(&wc) || !GetClientRect(parent, &r)) {
        return 1;
    }
    HWND hWnd = CreateWindowExA(0, wc.lpszClassName, SAVER_Title, WS_CHILD | WS_VISIBLE, 0, 0,
                                r.right - r.left, r.bottom - r.top, parent, NULL, hInstance, NULL);
    if (!hWnd) {
        return 1;
    }
    SAVER_PreviewStart = timeGetTime();
    KVX_Render(SAVER_PreviewCanvas, 0.0f);
    // About 30 frames a second is plenty for a picture this small.
    if (!SetTimer(hWnd, SAVER_Timer, 33, NULL)) {
        DestroyWindow(hWnd);
        return 1;
    }
    MSG msg;
    memset(&msg, 0, sizeof msg);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    HWND window;
    switch (SAVER_Parse(lpCmdLine, &window)) {
    case SAVER_Full:
        WIN_Proc = SAVER_WndProc;
        return WIN_Run(hInstance, nCmdShow);
    case SAVER_Preview:
        return SAVER_RunPreview(hInstance, window);
    case SAVER_Settings:
        return SAVER_Box(IsWindow(window) ? window : NULL,
                         "This screensaver has no settings: there is nothing to set.",
                         MB_OK | MB_ICONINFORMATION);
    }
    SAVER_Box(NULL,
              "Unknown command line. tracksaver.scr takes /s (full screen), /p HWND (preview) "
              "or /c (settings).",
              MB_OK | MB_ICONWARNING);
    return 2;
}
