// The display settings' part in the Wine test of tracksaver.scr's preview: a
// preview area of the settings' size for the saver to draw into.
//   preview_host.exe SAVER STOPFILE
// It shows a window at (100, 100) with a child area of 152 x 112 pixels, starts
// "SAVER /p AREA" and, once STOPFILE exists, looks at the saver's window in the
// area and destroys its own. Its exit status is the saver's, or 6 when the
// saver's window was wrong (stderr says how), 3 when the saver outlived the
// window by 10 s, 4 when it could not start it, 2 on a bad command line.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static const char* HOST_StopFile;
static HWND HOST_Area;
static DWORD HOST_Saver;
// What was wrong with the saver's window when the host went, or null.
static const char* HOST_Wrong = "the host went before it looked";

// The saver's preview: one visible child window of its own process that fills
// the area. (Wine shows no painting from one process into another's window,
// so the pixels cannot be read back here.)
static const char* HOST_CheckPreview(void) {
    HWND child = FindWindowExA(HOST_Area, NULL, "tracksaverpreview", NULL);
    if (!child) {
        return "no window of class tracksaverpreview in the area";
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(child, &owner);
    RECT r;
    GetClientRect(child, &r);
    if (owner != HOST_Saver) {
        return "the preview window belongs to another process";
    }
    if (!IsWindowVisible(child) || r.right != 152 || r.bottom != 112) {
        return "the preview window is hidden or does not fill the area";
    }
    return NULL;
}

static LRESULT CALLBACK HOST_WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (GetFileAttributesA(HOST_StopFile) != INVALID_FILE_ATTRIBUTES) {
            HOST_Wrong = HOST_CheckPreview();
            DestroyWindow(hWnd);
        }
        return 0;
    case WM_DESTROY:
        if (!GetParent(hWnd)) {
            PostQuitMessage(0);
        }
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    (void)lpCmdLine;
    (void)nCmdShow;
    if (__argc != 3) {
        return 2;
    }
    HOST_StopFile = __argv[2];
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HOST_WndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    wc.lpszClassName = "previewhost";
    RegisterClassA(&wc);
    RECT r = {0, 0, 152, 112};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND hWnd = CreateWindowExA(0, "previewhost", "preview host", WS_POPUP | WS_VISIBLE, 100, 100,
                                r.right - r.left, r.bottom - r.top, NULL, NULL, hInstance, NULL);
    if (!hWnd) {
        return 4;
    }
    SetTimer(hWnd, 1, 100, NULL);
    // The preview area is a child window, as in the display settings.
    HWND area = CreateWindowExA(0, "previewhost", "preview area", WS_CHILD | WS_VISIBLE, 0, 0, 152,
                                112, hWnd, NULL, hInstance, NULL);
    if (!area) {
        return 4;
    }
    HOST_Area = area;

    char cmd[1024];
    snprintf(cmd, sizeof cmd, "\"%s\" /p %lu", __argv[1], (unsigned long)(uintptr_t)area);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        return 4;
    }
    HOST_Saver = pi.dwProcessId;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 9);
        return 3;
    }
    DWORD status = 4;
    GetExitCodeProcess(pi.hProcess, &status);
    if (HOST_Wrong) {
        fprintf(stderr, "preview_host: %s\n", HOST_Wrong);
        return 6;
    }
    return (int)status;
}
