// The stand-in DirectDraw 7: one object, one flipping chain of a primary
// surface and one back buffer in plain memory.
#include "winstub.h"
#include "winstub_internal.h"

#include <string.h>

const GUID IID_IDirectDraw7 = {
    0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

enum { WINSTUB_PRIMARY = 1, WINSTUB_BACK = 2 };

static IDirectDraw7 WINSTUB_Object;
static IDirectDrawSurface7 WINSTUB_PrimarySurface = {WINSTUB_PRIMARY};
static IDirectDrawSurface7 WINSTUB_BackSurface = {WINSTUB_BACK};

static const char* WINSTUB_SurfaceName(const IDirectDrawSurface7* s) {
    if (s == &WINSTUB_PrimarySurface) {
        return "primary";
    }
    return s == &WINSTUB_BackSurface ? "back" : "unknown";
}

void WINSTUB_LoseSurfaces(void) {
    if (WINSTUB.chainCreated) {
        WINSTUB.lost = 1;
    }
    WINSTUB.displayAway = 1;
}

static int WINSTUB_Exclusive(void) {
    return (WINSTUB.cooperativeFlags & DDSCL_EXCLUSIVE) != 0;
}

HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* object, REFIID iid, IUnknown* outer) {
    int isDD7 = memcmp(&iid, &IID_IDirectDraw7, sizeof(GUID)) == 0;
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "DirectDrawCreateEx(%s, %s, %s)", driver ? "guid" : "0",
                      isDD7 ? "IID_IDirectDraw7" : "other", outer ? "outer" : "0")) {
        return hr;
    }
    if (!isDD7) {
        return DDERR_INVALIDPARAMS;
    }
    WINSTUB.objectCreated = 1;
    *object = &WINSTUB_Object;
    return DD_OK;
}

HRESULT IDirectDraw7::SetCooperativeLevel(HWND hWnd, DWORD flags) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "SetCooperativeLevel(%s, 0x%x)", WINSTUB_HwndName(hWnd), flags)) {
        return hr;
    }
    // The exclusive level is full screen and belongs to a window.
    int exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0) || (exclusive && !hWnd)) {
        return DDERR_INVALIDPARAMS;
    }
    WINSTUB.cooperativeFlags = flags;
    return DD_OK;
}

HRESULT IDirectDraw7::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate,
                                     DWORD flags) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "SetDisplayMode(%u, %u, %u, %u, 0x%x)", width, height, bpp, refreshRate,
                      flags)) {
        return hr;
    }
    if (!WINSTUB_Exclusive()) {
        return DDERR_NOEXCLUSIVEMODE;
    }
    int found = 0;
    for (const WINSTUB_Mode& m : WINSTUB.modes) {
        found |= m.width == width && m.height == height && m.bpp == bpp;
    }
    if (!found) {
        return DDERR_UNSUPPORTED;
    }
    WINSTUB.mode = {width, height, bpp};
    WINSTUB.modeSet = 1;
    // A mode change sets off a burst of window messages.
    for (int i = 0; i < WINSTUB.modeBurst; i++) {
        WINSTUB_Post(WM_DISPLAYCHANGE, bpp, (LPARAM)((height << 16) | width));
    }
    return DD_OK;
}

HRESULT IDirectDraw7::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface,
                                    IUnknown* outer) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "CreateSurface(size=%s, flags=0x%x, caps=0x%x, backbuffers=%u, %s)",
                      desc->dwSize == sizeof(DDSURFACEDESC2) ? "ok" : "wrong", desc->dwFlags,
                      desc->ddsCaps.dwCaps, desc->dwBackBufferCount, outer ? "outer" : "0")) {
        return hr;
    }
    if (desc->dwSize != sizeof(DDSURFACEDESC2)) {
        return DDERR_INVALIDPARAMS;
    }
    // A flipping primary surface exists only in the exclusive full-screen mode.
    if (!WINSTUB_Exclusive()) {
        return DDERR_NOEXCLUSIVEMODE;
    }
    if (!WINSTUB.modeSet) {
        return DDERR_INVALIDPARAMS;
    }
    WINSTUB.chainCreated = 1;
    LONG rowBytes = (LONG)(WINSTUB.mode.width * WINSTUB.mode.bpp / 8);
    size_t bytes =
        (size_t)(WINSTUB.backPitch > rowBytes ? WINSTUB.backPitch : rowBytes) * WINSTUB.mode.height;
    WINSTUB.backMemory.assign(bytes, 0xCD);
    WINSTUB.frontMemory.assign(bytes, 0xCD);
    *surface = &WINSTUB_PrimarySurface;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* surface) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "GetAttachedSurface(%s, caps=0x%x)", WINSTUB_SurfaceName(this),
                      caps->dwCaps)) {
        return hr;
    }
    if (this != &WINSTUB_PrimarySurface || caps->dwCaps != DDSCAPS_BACKBUFFER) {
        return DDERR_INVALIDPARAMS;
    }
    *surface = &WINSTUB_BackSurface;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "Lock(%s, %s, size=%s, 0x%x, %s)", WINSTUB_SurfaceName(this),
                      rect ? "rect" : "0", desc->dwSize == sizeof(DDSURFACEDESC2) ? "ok" : "wrong",
                      flags, event ? "event" : "0")) {
        return hr;
    }
    if (this != &WINSTUB_BackSurface) {
        WINSTUB_Violation("Lock of the %s surface", WINSTUB_SurfaceName(this));
        return DDERR_INVALIDPARAMS;
    }
    if (desc->dwSize != sizeof(DDSURFACEDESC2)) {
        WINSTUB_Violation("Lock with dwSize %u", desc->dwSize);
        return DDERR_INVALIDPARAMS;
    }
    if (WINSTUB.lost) {
        return DDERR_SURFACELOST;
    }
    if (WINSTUB.backLocked || WINSTUB.dcHeld) {
        WINSTUB_Violation("Lock of the back buffer while it is locked or its DC is held");
        return DDERR_SURFACEBUSY;
    }
    WINSTUB.backLocked = 1;
    desc->dwWidth = WINSTUB.mode.width;
    desc->dwHeight = WINSTUB.mode.height;
    desc->lPitch = WINSTUB.backPitch;
    desc->lpSurface = WINSTUB.lockNullSurface ? NULL : WINSTUB.backMemory.data();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(LPRECT rect) {
    HRESULT hr;
    int fail = WINSTUB_Fails(&hr, "Unlock(%s, %s)", WINSTUB_SurfaceName(this), rect ? "rect" : "0");
    if (this != &WINSTUB_BackSurface || !WINSTUB.backLocked) {
        // Only the back buffer is ever locked; its lock stays.
        WINSTUB_Violation("Unlock of the %s surface, which is not locked",
                          WINSTUB_SurfaceName(this));
        return DDERR_NOTLOCKED;
    }
    // Even a failing unlock (a lost surface) lets go of the lock.
    WINSTUB.backLocked = 0;
    return fail ? hr : DD_OK;
}

HRESULT IDirectDrawSurface7::GetDC(HDC* dc) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "GetDC(%s)", WINSTUB_SurfaceName(this))) {
        return hr;
    }
    if (this != &WINSTUB_BackSurface) {
        WINSTUB_Violation("GetDC of the %s surface", WINSTUB_SurfaceName(this));
        return DDERR_INVALIDPARAMS;
    }
    if (WINSTUB.lost) {
        return DDERR_SURFACELOST;
    }
    if (WINSTUB.backLocked || WINSTUB.dcHeld) {
        WINSTUB_Violation("GetDC of the back buffer while it is locked or its DC is held");
        return DDERR_SURFACEBUSY;
    }
    WINSTUB.dcHeld = 1;
    *dc = WINSTUB_DC();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC dc) {
    HRESULT hr;
    int fail = WINSTUB_Fails(&hr, "ReleaseDC(%s)", WINSTUB_SurfaceName(this));
    if (!WINSTUB.dcHeld || dc != WINSTUB_DC()) {
        WINSTUB_Violation("ReleaseDC of a device context that is not held");
        return DDERR_INVALIDPARAMS;
    }
    WINSTUB.dcHeld = 0;
    return fail ? hr : DD_OK;
}

HRESULT IDirectDrawSurface7::Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) {
    HRESULT hr;
    int fail = WINSTUB_Fails(&hr, "Flip(%s, %s, 0x%x)", WINSTUB_SurfaceName(this),
                             target ? WINSTUB_SurfaceName(target) : "0", flags);
    if (WINSTUB.hung) {
        return DDERR_GENERIC; // lets a runaway retry loop end
    }
    if (fail) {
        return hr;
    }
    if (this != &WINSTUB_PrimarySurface) {
        WINSTUB_Violation("Flip of the %s surface", WINSTUB_SurfaceName(this));
        return DDERR_INVALIDPARAMS;
    }
    if (WINSTUB.lost) {
        return DDERR_SURFACELOST;
    }
    if (WINSTUB.backLocked || WINSTUB.dcHeld) {
        WINSTUB_Violation("Flip while the back buffer is locked or its DC is held");
        return DDERR_SURFACEBUSY;
    }
    if (WINSTUB.stillDrawing > 0) {
        WINSTUB.stillDrawing--;
        return DDERR_WASSTILLDRAWING;
    }
    // The chain turns: the display shows the back buffer's frame, and the back
    // buffer now holds the frame shown before.
    WINSTUB.frontMemory.swap(WINSTUB.backMemory);
    WINSTUB.flips++;
    if (WINSTUB.onFlip) {
        WINSTUB.onFlip();
    }
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Restore(void) {
    HRESULT hr;
    if (WINSTUB_Fails(&hr, "Restore(%s)", WINSTUB_SurfaceName(this))) {
        return hr;
    }
    if (this != &WINSTUB_PrimarySurface) {
        WINSTUB_Violation("Restore of the %s surface", WINSTUB_SurfaceName(this));
        return DDERR_INVALIDPARAMS;
    }
    if (WINSTUB.displayAway) {
        return DDERR_WRONGMODE; // the display is in another program's mode
    }
    if (!WINSTUB.lost) {
        return DD_OK;
    }
    // The chain comes back with its memory but not its pictures.
    WINSTUB.lost = 0;
    WINSTUB.restores++;
    WINSTUB.backMemory.assign(WINSTUB.backMemory.size(), 0xCC);
    WINSTUB.frontMemory.assign(WINSTUB.frontMemory.size(), 0xCC);
    return DD_OK;
}
