// trackscr's presenter: exclusive full screen through DirectDraw 7, a
// flipping chain with one back buffer, and the frame-rate overlay.
#include "win/trackscr.h"

#include "core/gfx.h"

#include <stdio.h>
#include <string.h>

LPDIRECTDRAW7 DDRAW_Object;
LPDIRECTDRAWSURFACE7 DDRAW_Primary;
LPDIRECTDRAWSURFACE7 DDRAW_Back;
int32_t DDRAW_ShowFps;
int32_t DDRAW_FrameCount;
DWORD DDRAW_FpsTick;
float DDRAW_Fps;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DDSURFACEDESC2) == 124 && sizeof(DDSCAPS2) == 16,
              "DirectDraw 7 records of 32-bit Windows");
#endif

// The pitch reported by the lock that handed out the back buffer's address;
// 0 while no lock holds. Pointer and pitch must come from the same lock.
static int32_t DDRAW_Pitch;

void DDRAW_Reset(void) {
    DDRAW_Object = NULL;
    DDRAW_Primary = NULL;
    DDRAW_Back = NULL;
    DDRAW_ShowFps = 0;
    DDRAW_FrameCount = 0;
    DDRAW_FpsTick = 0;
    DDRAW_Fps = 0.0f;
    DDRAW_Pitch = 0;
}

static int DDRAW_Fail(HWND hWnd, const char* text) {
    MessageBoxA(hWnd, text, "Error", MB_OK);
    return 0;
}

// Switching away from an exclusive full-screen program loses its surfaces;
// restoring the primary brings back the whole chain, back buffer included.
// While the display still belongs to someone else the restore fails, and the
// next frame tries again.
static void DDRAW_Recover(HRESULT hr) {
    if (hr == DDERR_SURFACELOST) {
        DDRAW_Primary->Restore();
    }
}

int DDRAW_Init(int32_t width, int32_t height, int32_t bpp, HWND hWnd) {
    if (DirectDrawCreateEx(NULL, (LPVOID*)&DDRAW_Object, IID_IDirectDraw7, NULL) != DD_OK) {
        return DDRAW_Fail(hWnd, "Could not create Direct Draw Instance\n");
    }
    if (DDRAW_Object->SetCooperativeLevel(hWnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE |
                                                    DDSCL_ALLOWMODEX) != DD_OK) {
        return DDRAW_Fail(hWnd, "Could not take control of the screen\n");
    }
    if (DDRAW_Object->SetDisplayMode(width, height, bpp, 0, 0) != DD_OK) {
        return DDRAW_Fail(hWnd, "Video mode not found\n");
    }
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    if (DDRAW_Object->CreateSurface(&desc, &DDRAW_Primary, NULL) != DD_OK) {
        return DDRAW_Fail(hWnd, "Could not create the primary surface\n");
    }
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof caps);
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (DDRAW_Primary->GetAttachedSurface(&caps, &DDRAW_Back) != DD_OK) {
        return DDRAW_Fail(hWnd, "Could not get the back surface\n");
    }
    DDRAW_FpsTick = GetTickCount();
    DDRAW_FrameCount = 0;
    return 1;
}

int32_t DDRAW_GetPitch(void) {
    return DDRAW_Pitch;
}

void* DDRAW_Lock(void) {
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    DDRAW_Pitch = 0;
    HRESULT hr = DDRAW_Back->Lock(NULL, &desc, 0, NULL);
    if (hr != DD_OK) {
        DDRAW_Recover(hr);
        return NULL;
    }
    if (!desc.lpSurface) {
        // A lock without an address is no use; leave the surface as we found it.
        DDRAW_Back->Unlock(NULL);
        return NULL;
    }
    DDRAW_Pitch = desc.lPitch;
    return desc.lpSurface;
}

void DDRAW_Unlock(void) {
    DDRAW_Back->Unlock(NULL);
    DDRAW_Pitch = 0;
}

int DDRAW_Present(void) {
    uint8_t* dst = (uint8_t*)DDRAW_Lock();
    if (!dst) {
        return 0;
    }
    const int32_t rowBytes = SCR_Width * SCR_Bpp / 8;
    const int32_t pitch = DDRAW_GetPitch();
    // A pitch shorter than a row is not a surface of our mode: copying would
    // run past its end or pile every row onto the first.
    const int copied = pitch >= rowBytes;
    if (copied) {
        const uint8_t* src = (const uint8_t*)WIN_Canvas;
        for (int32_t y = 0; y < SCR_Height; y++) {
            memcpy(dst, src, (size_t)rowBytes);
            src += rowBytes;
            dst += pitch;
        }
    }
    DDRAW_Unlock();
    return copied;
}

// The first measurement after the overlay comes on covers the whole time
// since the previous one, because the frames are counted all along.
static void DDRAW_Measure(void) {
    if (GetTickCount() > DDRAW_FpsTick + 1000) {
        DWORD elapsed = GetTickCount() - DDRAW_FpsTick;
        float frames = (float)DDRAW_FrameCount * 1000.0f;
        DDRAW_Fps = frames / (float)elapsed;
        DDRAW_FrameCount = 0;
        DDRAW_FpsTick = GetTickCount();
    }
}

static void DDRAW_DrawFps(void) {
    HDC dc;
    HRESULT hr = DDRAW_Back->GetDC(&dc);
    if (hr != DD_OK) {
        DDRAW_Recover(hr);
        return;
    }
    char text[32];
    SetBkMode(dc, TRANSPARENT);
    // White. A COLORREF's top byte selects how GDI reads the rest, and an
    // all-ones word is CLR_INVALID: GDI draws that one black, unseen on the panel.
    SetTextColor(dc, 0x00FFFFFF);
    snprintf(text, sizeof text, "%3.1f fps", (double)DDRAW_Fps);
    TextOutA(dc, 0, 0, text, (int)strlen(text));
    DDRAW_Back->ReleaseDC(dc);
}

void DDRAW_Flip(void) {
    DDRAW_FrameCount++;
    if (DDRAW_ShowFps == 1) {
        DDRAW_Measure();
        DDRAW_DrawFps();
    }
    // No frame limit: the display's acceptance of flips paces the program.
    HRESULT hr;
    do {
        hr = DDRAW_Primary->Flip(NULL, 0);
    } while (hr == DDERR_WASSTILLDRAWING);
    DDRAW_Recover(hr);
}

void DDRAW_ToggleFps(void) {
    DDRAW_ShowFps = DDRAW_ShowFps == 0 ? 1 : 0;
}
