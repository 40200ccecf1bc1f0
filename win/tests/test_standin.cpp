// The stand-in layer refuses what the platform refuses, so that the program's tests cannot
// pass on a leniency: the program's own tests above never make these calls.
#include "fixture.h"

#include <string.h>

namespace {

TEST(StandIn, DirectDrawRefusesWhatTheRealOneRefuses) {
    ResetProgram();
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(NULL, (LPVOID*)&dd, IID_IDirectDraw7, NULL), DD_OK);
    DDSURFACEDESC2 desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7* primary = nullptr;
    HWND w = WINSTUB_Window();

    // The mode and the flipping chain need the exclusive full-screen level.
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->SetCooperativeLevel(NULL, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->CreateSurface(&desc, &primary, NULL), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, NULL), DD_OK);
    DDSCAPS2 caps;
    memset(&caps, 0, sizeof caps);
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);

    // A lock whose record has the wrong size; an unlock of the surface that is not locked.
    DDSURFACEDESC2 lock;
    memset(&lock, 0, sizeof lock);
    lock.dwSize = sizeof lock - 4;
    EXPECT_EQ(back->Lock(NULL, &lock, 0, NULL), DDERR_INVALIDPARAMS);
    lock.dwSize = sizeof lock;
    ASSERT_EQ(back->Lock(NULL, &lock, 0, NULL), DD_OK);
    EXPECT_EQ(primary->Unlock(NULL), DDERR_NOTLOCKED);
    EXPECT_TRUE(WINSTUB.backLocked);
    memset(lock.lpSurface, 0x11, WINSTUB.backMemory.size());
    ASSERT_EQ(back->Unlock(NULL), DD_OK);

    // A flip swaps the buffers.
    std::vector<uint8_t> before = WINSTUB.frontMemory;
    ASSERT_EQ(primary->Flip(NULL, 0), DD_OK);
    EXPECT_EQ(WINSTUB.frontMemory, std::vector<uint8_t>(before.size(), 0x11));
    EXPECT_EQ(WINSTUB.backMemory, before);

    // Restore fails while the display belongs to another program.
    WINSTUB_LoseSurfaces();
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(primary->Flip(NULL, 0), DDERR_SURFACELOST);

    EXPECT_EQ(WINSTUB.violations, (std::vector<std::string>{
                                      "Lock with dwSize " + std::to_string(sizeof lock - 4),
                                      "Unlock of the primary surface, which is not locked",
                                  }));
}

int Activations;

TEST(StandIn, ShowWindowLeavesTheActivationToTheNextMessageCall) {
    ResetProgram();
    Activations = 0;
    WINSTUB.windowCreated = 1;
    WINSTUB.wndClass.lpfnWndProc = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        Activations += msg == WM_ACTIVATEAPP && wParam == 1;
        return 0;
    };
    ShowWindow(WINSTUB_Window(), SW_SHOWNORMAL);
    EXPECT_EQ(Activations, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(Activations, 1);
}

} // namespace
