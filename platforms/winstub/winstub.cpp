// The stand-in Win32 layer: window manager, messages, GDI text, clocks.
#include "winstub.h"
#include "winstub_internal.h"

#include <stdarg.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

struct HWND__ {
    int id;
};
struct HINSTANCE__ {
    int id;
};
struct HICON__ {
    int id;
};
struct HCURSOR__ {
    int id;
};
struct HDC__ {
    int id;
};

WINSTUB_State WINSTUB;

// The activation that ShowWindow left to the next message call.
static int WINSTUB_ActivationPending;

// The canvas-sized blocks handed out since the machine was booted: the program's memory,
// which goes back when its process ends, that is at the next WINSTUB_Reset.
static void* WINSTUB_Blocks[16];
static int WINSTUB_BlockCount;

static void* WINSTUB_Keep(void* block) {
    if (block != NULL && WINSTUB_BlockCount < 16) {
        WINSTUB_Blocks[WINSTUB_BlockCount++] = block;
    }
    return block;
}

static HWND__ WINSTUB_TheWindow = {1};
static HWND__ WINSTUB_Other = {2};
static HDC__ WINSTUB_WindowDC = {2};
static HINSTANCE__ WINSTUB_TheInstance = {1};
static HICON__ WINSTUB_SystemIcon = {1};
static HCURSOR__ WINSTUB_ArrowCursor = {1};
static HDC__ WINSTUB_SurfaceDC = {1};

void WINSTUB_Reset(void) {
    while (WINSTUB_BlockCount > 0) {
        free(WINSTUB_Blocks[--WINSTUB_BlockCount]);
    }
    WINSTUB = WINSTUB_State();
    WINSTUB_ActivationPending = 0;
    WINSTUB.failAt = -1;
    WINSTUB.failAtResult = DDERR_GENERIC;
    WINSTUB.callBudget = 200000;
    WINSTUB.screenWidth = 800;
    WINSTUB.screenHeight = 600;
    WINSTUB.modes = {{640, 480, 32}, {640, 480, 16}, {800, 600, 32}};
    WINSTUB.activateOnShow = WINSTUB_ActivateLater;
    WINSTUB.backPitch = 640 * 4;
    WINSTUB.cursor = &WINSTUB_ArrowCursor;
}

HINSTANCE WINSTUB_Instance(void) {
    return &WINSTUB_TheInstance;
}
HWND WINSTUB_Window(void) {
    return &WINSTUB_TheWindow;
}
HWND WINSTUB_OtherWindow(void) {
    return &WINSTUB_Other;
}
HDC WINSTUB_DC(void) {
    return &WINSTUB_SurfaceDC;
}

static std::string WINSTUB_Vformat(const char* fmt, va_list ap) {
    char buf[512];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

static void WINSTUB_Hang(const char* why) {
    if (!WINSTUB.hung) {
        WINSTUB.violations.push_back(why);
    }
    WINSTUB.hung = 1;
}

static long WINSTUB_Push(std::string text, int canFail) {
    WINSTUB.calls.push_back(std::move(text));
    WINSTUB.failable.push_back((char)canFail);
    WINSTUB.failed.push_back(0);
    if ((long)WINSTUB.calls.size() > WINSTUB.callBudget) {
        WINSTUB_Hang("call budget exhausted: the program does not end");
    }
    return (long)WINSTUB.calls.size() - 1;
}

void WINSTUB_Note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    WINSTUB_Push(WINSTUB_Vformat(fmt, ap), 0);
    va_end(ap);
}

void WINSTUB_Violation(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    WINSTUB.violations.push_back(WINSTUB_Vformat(fmt, ap));
    va_end(ap);
}

static std::string WINSTUB_NameOf(const std::string& call) {
    return call.substr(0, call.find('('));
}

int WINSTUB_Fails(HRESULT* result, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    long index = WINSTUB_Push(WINSTUB_Vformat(fmt, ap), 1);
    va_end(ap);
    std::string name = WINSTUB_NameOf(WINSTUB.calls[index]);
    int nth = WINSTUB_Count(name.c_str());
    int fail = index == WINSTUB.failAt;
    if (result) {
        *result = WINSTUB.failAtResult;
    }
    for (const WINSTUB_Fault& f : WINSTUB.faults) {
        if (f.name == name && nth >= f.nth && nth < f.nth + f.times) {
            fail = 1;
            if (result) {
                *result = f.result;
            }
        }
    }
    WINSTUB.failed[index] = (char)fail;
    return fail;
}

int WINSTUB_Count(const char* name) {
    int n = 0;
    size_t len = strlen(name);
    for (const std::string& c : WINSTUB.calls) {
        if (c.compare(0, len, name) == 0 && c.size() > len && c[len] == '(') {
            n++;
        }
    }
    return n;
}

std::vector<std::string> WINSTUB_Calls(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : WINSTUB.calls) {
        if (c.compare(0, strlen(prefix), prefix) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

const char* WINSTUB_HwndName(HWND hWnd) {
    if (!hWnd) {
        return "0";
    }
    if (hWnd == &WINSTUB_Other) {
        return "other";
    }
    return hWnd == &WINSTUB_TheWindow ? "hwnd" : "hwnd?";
}

static std::string WINSTUB_Quote(const char* s) {
    if (!s) {
        return "0";
    }
    std::string out = "\"";
    for (; *s; s++) {
        if (*s == '\n') {
            out += "\\n";
        } else {
            out += *s;
        }
    }
    return out + "\"";
}

static std::string WINSTUB_Resource(LPCSTR name) {
    if ((uintptr_t)name < 0x10000) {
        return std::to_string((unsigned)(uintptr_t)name);
    }
    return WINSTUB_Quote(name);
}

// Messages the platform sends, rather than posts, run the window procedure at once.
static LRESULT WINSTUB_Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!WINSTUB.windowCreated || WINSTUB.windowDestroyed || !WINSTUB.wndClass.lpfnWndProc) {
        return 0;
    }
    if (msg == WM_ACTIVATEAPP && wParam) {
        WINSTUB.displayAway = 0; // back in front: the exclusive mode returns
    }
    return WINSTUB.wndClass.lpfnWndProc(&WINSTUB_TheWindow, msg, wParam, lParam);
}

// Messages sent by the platform reach the window procedure inside the
// program's message calls; 1 when one did.
static int WINSTUB_DeliverSent(void) {
    if (!WINSTUB_ActivationPending) {
        return 0;
    }
    WINSTUB_ActivationPending = 0;
    WINSTUB_Send(WM_ACTIVATEAPP, 1, 0);
    return 1;
}

void WINSTUB_Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m = {};
    m.hwnd = msg == WM_QUIT ? NULL : &WINSTUB_TheWindow;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    WINSTUB.queue.push_back(m);
}

void WINSTUB_Key(WPARAM vk) {
    WINSTUB_Post(WM_KEYDOWN, vk, 1);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (WINSTUB_Fails(NULL,
                      "RegisterClassA(style=0x%x, proc=%s, extra=%d/%d, instance=%s, "
                      "icon=%s, cursor=%s, brush=%s, menu=%s, name=%s)",
                      wc->style, wc->lpfnWndProc ? "set" : "0", wc->cbClsExtra, wc->cbWndExtra,
                      wc->hInstance == &WINSTUB_TheInstance ? "program" : "other",
                      wc->hIcon ? "set" : "0", wc->hCursor == &WINSTUB_ArrowCursor ? "arrow" : "0",
                      wc->hbrBackground ? "set" : "0", wc->lpszMenuName ? "set" : "0",
                      WINSTUB_Quote(wc->lpszClassName).c_str())) {
        return 0;
    }
    WINSTUB.wndClass = *wc;
    WINSTUB.classRegistered = 1;
    return 0xC001;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    if (WINSTUB_Fails(NULL, "CreateWindowExA(0x%x, %s, %s, 0x%08x, %d, %d, %d, %d, %s, %s, %s, %s)",
                      exStyle, WINSTUB_Quote(className).c_str(), WINSTUB_Quote(windowName).c_str(),
                      style, x, y, width, height, parent ? "set" : "0", menu ? "set" : "0",
                      instance == &WINSTUB_TheInstance ? "program" : "other",
                      param ? "set" : "0")) {
        return NULL;
    }
    if (!WINSTUB.classRegistered || !className ||
        strcmp(className, WINSTUB.wndClass.lpszClassName) != 0) {
        WINSTUB_Violation("CreateWindowExA: class %s is not registered",
                          WINSTUB_Quote(className).c_str());
        return NULL;
    }
    WINSTUB.windowCreated = 1;
    WINSTUB.windowStyle = style;
    WINSTUB.windowX = x;
    WINSTUB.windowY = y;
    WINSTUB.windowWidth = width;
    WINSTUB.windowHeight = height;
    // A window that comes up visible has everything to paint.
    WINSTUB.paintPending = (style & WS_VISIBLE) != 0;
    WINSTUB_Send(WM_CREATE, 0, 0);
    return &WINSTUB_TheWindow;
}

int WINAPI GetSystemMetrics(int index) {
    if (WINSTUB_Fails(NULL, "GetSystemMetrics(%d)", index)) {
        return 0;
    }
    switch (index) {
    case SM_CXSCREEN:
        return WINSTUB.screenWidth;
    case SM_CYSCREEN:
        return WINSTUB.screenHeight;
    }
    return 0;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (WINSTUB_Fails(NULL, "LoadIconA(%s, %s)", instance ? "program" : "0",
                      WINSTUB_Resource(name).c_str())) {
        return NULL;
    }
    // The program carries no resources: only the system has this icon.
    return instance ? NULL : &WINSTUB_SystemIcon;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (WINSTUB_Fails(NULL, "LoadCursorA(%s, %s)", instance ? "program" : "0",
                      WINSTUB_Resource(name).c_str())) {
        return NULL;
    }
    return instance ? NULL : &WINSTUB_ArrowCursor;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    WINSTUB_Note("SetCursor(%s)", cursor ? "set" : "0");
    HCURSOR old = WINSTUB.cursor;
    WINSTUB.cursor = cursor;
    return old;
}

BOOL WINAPI ShowWindow(HWND hWnd, int cmdShow) {
    WINSTUB_Note("ShowWindow(%s, %d)", WINSTUB_HwndName(hWnd), cmdShow);
    WINSTUB_Send(WM_SHOWWINDOW, 1, 0);
    if (WINSTUB.activateOnShow == WINSTUB_ActivateAtOnce) {
        WINSTUB_Send(WM_ACTIVATEAPP, 1, 0);
    } else if (WINSTUB.activateOnShow == WINSTUB_ActivateLater) {
        WINSTUB_ActivationPending = 1;
    }
    return FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (WINSTUB_Fails(NULL, "UpdateWindow(%s)", WINSTUB_HwndName(hWnd))) {
        return FALSE;
    }
    WINSTUB_Send(WM_PAINT, 0, 0);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hWnd) {
    if (WINSTUB_Fails(NULL, "SetFocus(%s)", WINSTUB_HwndName(hWnd))) {
        return NULL;
    }
    WINSTUB_Send(WM_SETFOCUS, 0, 0);
    return NULL;
}

static void WINSTUB_QuitRecord(LPMSG msg) {
    *msg = MSG();
    msg->message = WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT first, UINT last, UINT remove) {
    if (WINSTUB_Fails(NULL, "PeekMessageA(%s, %u, %u, %u)", WINSTUB_HwndName(hWnd), first, last,
                      remove)) {
        return FALSE;
    }
    WINSTUB_DeliverSent();
    if (WINSTUB.hung) {
        WINSTUB_QuitRecord(msg);
        return TRUE;
    }
    if (WINSTUB.queue.empty()) {
        return FALSE;
    }
    *msg = WINSTUB.queue.front();
    if (remove & PM_REMOVE) {
        WINSTUB.queue.pop_front();
    }
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT first, UINT last) {
    if (WINSTUB_Fails(NULL, "GetMessageA(%s, %u, %u)", WINSTUB_HwndName(hWnd), first, last)) {
        return -1;
    }
    WINSTUB_DeliverSent();
    // With the queue empty the platform makes up a paint, then a timer message.
    if (!WINSTUB.hung && WINSTUB.queue.empty() && !WINSTUB.windowDestroyed) {
        if (WINSTUB.paintPending) {
            WINSTUB_Post(WM_PAINT, 0, 0);
        } else if (WINSTUB.timerElapse) {
            WINSTUB.mmTime += WINSTUB.timerElapse;
            WINSTUB_Post(WM_TIMER, 1, 0);
        }
    }
    if (!WINSTUB.hung && WINSTUB.queue.empty()) {
        WINSTUB_Hang("GetMessageA on an empty queue blocks for ever");
    }
    if (WINSTUB.hung) {
        WINSTUB_QuitRecord(msg);
        return FALSE;
    }
    *msg = WINSTUB.queue.front();
    WINSTUB.queue.pop_front();
    return msg->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    WINSTUB_Note("TranslateMessage(0x%04x)", msg->message);
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    WINSTUB_Note("DispatchMessageA(0x%04x, 0x%lx)", msg->message, (unsigned long)msg->wParam);
    if (!msg->hwnd) {
        return 0;
    }
    return WINSTUB_Send(msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI WaitMessage(void) {
    if (WINSTUB_Fails(NULL, "WaitMessage()")) {
        return FALSE;
    }
    if (WINSTUB_DeliverSent()) {
        return TRUE; // a sent message ends the wait too
    }
    if (WINSTUB.onWait) {
        WINSTUB.onWait();
    }
    if (WINSTUB.queue.empty()) {
        WINSTUB_Hang("WaitMessage with nothing to come blocks for ever");
    }
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (WINSTUB_Fails(NULL, "PostMessageA(%s, 0x%04x, 0x%lx, 0x%lx)", WINSTUB_HwndName(hWnd), msg,
                      (unsigned long)wParam, (unsigned long)lParam)) {
        return FALSE;
    }
    WINSTUB_Post(msg, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    WINSTUB_Note("PostQuitMessage(%d)", exitCode);
    WINSTUB_Post(WM_QUIT, (WPARAM)exitCode, 0);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    WINSTUB_Note("DestroyWindow(%s)", WINSTUB_HwndName(hWnd));
    WINSTUB_Send(WM_DESTROY, 0, 0);
    WINSTUB.windowDestroyed = 1;
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WINSTUB_Note("DefWindowProcA(%s, 0x%04x, 0x%lx)", WINSTUB_HwndName(hWnd), msg,
                 (unsigned long)wParam);
    (void)lParam;
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hWnd);
        break;
    case WM_SETCURSOR:
        WINSTUB.cursor = WINSTUB.wndClass.hCursor;
        return 1;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE) {
            WINSTUB.screenSaverStarted = 1;
        } else if (wParam == SC_MONITORPOWER) {
            WINSTUB.monitorPoweredDown = 1;
        } else if (wParam == SC_CLOSE) {
            WINSTUB_Send(WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    }
    return WINSTUB.defWindowResult;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    WINSTUB.boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    if (WINSTUB_Fails(NULL, "MessageBoxA(%s, %s, %s, 0x%x)", WINSTUB_HwndName(owner),
                      WINSTUB_Quote(text).c_str(), WINSTUB_Quote(caption).c_str(), type)) {
        return 0;
    }
    return IDOK;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    WINSTUB_Note("IsWindow(%s)", WINSTUB_HwndName(hWnd));
    if (hWnd == &WINSTUB_Other) {
        return WINSTUB.otherWidth > 0 && !WINSTUB.otherDestroyed;
    }
    return hWnd == &WINSTUB_TheWindow && WINSTUB.windowCreated && !WINSTUB.windowDestroyed;
}

void WINSTUB_DestroyOther(int orphan) {
    WINSTUB.otherDestroyed = 1;
    if (!orphan && (WINSTUB.windowStyle & WS_CHILD) && !WINSTUB.windowDestroyed) {
        WINSTUB_Send(WM_DESTROY, 0, 0);
        WINSTUB.windowDestroyed = 1;
    }
}

// A window's client area is the size it was created with (the other
// program's: as the test set it).
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT rect) {
    if (WINSTUB_Fails(NULL, "GetClientRect(%s)", WINSTUB_HwndName(hWnd)) || !IsWindow(hWnd)) {
        return FALSE;
    }
    if (hWnd == &WINSTUB_Other) {
        *rect = RECT{0, 0, WINSTUB.otherWidth, WINSTUB.otherHeight};
    } else {
        *rect = RECT{0, 0, WINSTUB.windowWidth, WINSTUB.windowHeight};
    }
    return TRUE;
}

// One timer, of the program's window: GetMessageA hands out its ticks when
// nothing else is queued, each moving the multimedia clock on by its period.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (WINSTUB_Fails(NULL, "SetTimer(%s, %lu, %u, %s)", WINSTUB_HwndName(hWnd), (unsigned long)id,
                      elapse, proc ? "set" : "0")) {
        return 0;
    }
    WINSTUB.timerElapse = elapse;
    return id;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR id) {
    WINSTUB_Note("KillTimer(%s, %lu)", WINSTUB_HwndName(hWnd), (unsigned long)id);
    WINSTUB.timerElapse = 0;
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
    WINSTUB_Note("InvalidateRect(%s, %s, %d)", WINSTUB_HwndName(hWnd), rect ? "set" : "0", erase);
    WINSTUB.paintPending = 1;
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT paint) {
    WINSTUB_Note("BeginPaint(%s)", WINSTUB_HwndName(hWnd));
    *paint = PAINTSTRUCT();
    paint->hdc = &WINSTUB_WindowDC;
    WINSTUB.paintPending = 0;
    return &WINSTUB_WindowDC;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* paint) {
    if (paint->hdc != &WINSTUB_WindowDC) {
        WINSTUB_Violation("EndPaint with a record that BeginPaint did not fill");
    }
    WINSTUB_Note("EndPaint(%s)", WINSTUB_HwndName(hWnd));
    return TRUE;
}

int WINAPI SetStretchBltMode(HDC dc, int mode) {
    if (dc != &WINSTUB_WindowDC) {
        WINSTUB_Violation("SetStretchBltMode on a device context that is not the window's");
    }
    WINSTUB_Note("SetStretchBltMode(dc, %d)", mode);
    int old = WINSTUB.stretchMode;
    WINSTUB.stretchMode = mode;
    return old;
}

// Records the call with a copy of the picture handed over.
int WINAPI StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (dc != &WINSTUB_WindowDC) {
        WINSTUB_Violation("StretchDIBits on a device context that is not the window's");
    }
    WINSTUB_Note("StretchDIBits(dc, %d, %d, %d, %d, %d, %d, %d, %d, %u, 0x%x)", xDest, yDest,
                 destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, usage, rop);
    WINSTUB_State::Stretch s;
    s.xDest = xDest;
    s.yDest = yDest;
    s.destWidth = destWidth;
    s.destHeight = destHeight;
    s.xSrc = xSrc;
    s.ySrc = ySrc;
    s.srcWidth = srcWidth;
    s.srcHeight = srcHeight;
    s.header = info->bmiHeader;
    s.usage = usage;
    s.rop = rop;
    s.mode = WINSTUB.stretchMode;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 32 && h.biWidth > 0) {
        const uint32_t* words = (const uint32_t*)bits;
        size_t rows = (size_t)(h.biHeight < 0 ? -h.biHeight : h.biHeight);
        s.bits.assign(words, words + (size_t)h.biWidth * rows);
    }
    WINSTUB.stretches.push_back(std::move(s));
    return srcHeight;
}

static void WINSTUB_CheckDC(const char* call, HDC dc) {
    if (dc != &WINSTUB_SurfaceDC || !WINSTUB.dcHeld) {
        WINSTUB_Violation("%s on a device context that is not held", call);
    }
}

int WINAPI SetBkMode(HDC dc, int mode) {
    WINSTUB_CheckDC("SetBkMode", dc);
    if (WINSTUB_Fails(NULL, "SetBkMode(dc, %d)", mode)) {
        return 0;
    }
    return OPAQUE;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
    WINSTUB_CheckDC("SetTextColor", dc);
    if (WINSTUB_Fails(NULL, "SetTextColor(dc, 0x%08x)", colour)) {
        return CLR_INVALID;
    }
    return 0;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    WINSTUB_CheckDC("TextOutA", dc);
    std::string s = length > 0 ? std::string(text, (size_t)length) : std::string();
    if (WINSTUB_Fails(NULL, "TextOutA(dc, %d, %d, %s, %d)", x, y, WINSTUB_Quote(s.c_str()).c_str(),
                      length)) {
        return FALSE;
    }
    WINSTUB.texts.push_back(s);
    return TRUE;
}

DWORD WINAPI GetTickCount(void) {
    DWORD t = WINSTUB.tickCount;
    WINSTUB.tickCount += WINSTUB.tickStep;
    WINSTUB_Note("GetTickCount() = %u", t);
    return t;
}

DWORD WINAPI timeGetTime(void) {
    DWORD t = WINSTUB.mmTime;
    WINSTUB.mmTime += WINSTUB.mmStep;
    WINSTUB_Note("timeGetTime() = %u", t);
    return t;
}

// The canvas allocation is the one allocation the program makes; the test
// executables link with --wrap=malloc,--wrap=calloc so that it can fail.
extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_malloc(size_t size) {
    if (size == WINSTUB_CanvasBytes && WINSTUB_Fails(NULL, "malloc(%zu)", size)) {
        return NULL;
    }
    void* block = __real_malloc(size);
    // The platform's heap hands out what the memory last held, not zeros.
    if (block != NULL && size == WINSTUB_CanvasBytes) {
        memset(block, 0xA5, size);
        WINSTUB_Keep(block);
    }
    return block;
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    if (count * size == WINSTUB_CanvasBytes && WINSTUB_Fails(NULL, "malloc(%zu)", count * size)) {
        return NULL;
    }
    void* block = __real_calloc(count, size);
    return count * size == WINSTUB_CanvasBytes ? WINSTUB_Keep(block) : block;
}
