// The desktop presenter: one window and one of two ways onto it. SDL's renderer
// (a streaming texture the size of the scene, scaled by the renderer, presented
// with vertical sync), or the window's own surface, into which the scene is
// scaled by whole factors here and which SDL hands to the display as it is.
// On a machine whose OpenGL is a software rasterizer the surface is far the
// cheaper, so that is the default there. Where the driver does not honour
// vertical sync (software renderers, virtual displays), presents are spaced at
// the display's refresh interval instead, so the loop never spins. The choice of the
// presenter is view_choose.cpp's, --verbose's lines view_report.cpp's.
#include "view.h"
#include "view_sdl.h"

#include "core/gfx.h"
#include "hosts/meter/meter.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int VIEW_Active = 0;
uint64_t VIEW_SceneTicks = 0;

SDL_Window* VIEW_Window = NULL;
SDL_Renderer* VIEW_Renderer = NULL; // null on the surface path
SDL_Texture* VIEW_Texture = NULL;
static SDL_Surface* VIEW_Surface = NULL; // the window surface last drawn into
static int VIEW_SurfaceW = 0, VIEW_SurfaceH = 0;
uint32_t* VIEW_Staging = NULL;                     // the canvas and the overlay, surface path
const char* VIEW_Why = "";                         // why the renderer was chosen, for --verbose
uint64_t VIEW_Period = 0;                          // performance-counter ticks per refresh
static uint64_t VIEW_LastFrame = 0;                // performance counter at the last present
uint64_t VIEW_Presents = 0;                        // frames presented since VIEW_Open
uint64_t VIEW_PresentTicks = 0;                    // counter ticks spent presenting them
uint64_t VIEW_HandOffTicks = 0;                    // of which in handing the pixels to the display
uint64_t VIEW_OpenTime = 0;                        // performance counter at VIEW_Open
static uint32_t VIEW_SizeChecked = 0;              // SDL_GetTicks at the last size check
static int VIEW_WindowedW = 0, VIEW_WindowedH = 0; // the window's size out of full screen
int VIEW_Paced = 0;                    // presents that had to be spaced out by VIEW_Pace
static unsigned long VIEW_Foreign = 0; // the other program's X window drawn into, or 0
static const char* VIEW_Wanted = NULL; // --renderer

// Why there is no display, in words a user can act on.
static void VIEW_NoDisplay(const char* error) {
    const char* hint = "";
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        hint = " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    fprintf(stderr,
            "trackview: cannot open a display: %s%s; to render the scene without one, use "
            "trackshot\n",
            error, hint);
}

#ifdef __linux__
// Only the display servers that the environment names are tried (X first, as
// SDL itself prefers), and with none named only a console (KMS): probes that
// cannot succeed would print their own complaints before ours.
static void VIEW_ChooseDrivers(void) {
    if (getenv("SDL_VIDEODRIVER"))
        return;
    const char* list = "kmsdrm";
    if (getenv("DISPLAY") && getenv("WAYLAND_DISPLAY"))
        list = "x11,wayland";
    else if (getenv("DISPLAY"))
        list = "x11";
    else if (getenv("WAYLAND_DISPLAY"))
        list = "wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
}
#endif

// SDL falls back to drivers that show nothing (offscreen, dummy) when no display
// server answers; a viewer that runs unseen helps nobody, so those count as no
// display unless SDL_VIDEODRIVER asks for them by name.
static int VIEW_RealDisplay(void) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = getenv("SDL_VIDEODRIVER");
    if (!driver || (strcmp(driver, "offscreen") && strcmp(driver, "dummy")))
        return 1;
    if (wanted && strstr(wanted, driver))
        return 1;
    VIEW_NoDisplay("no display server answered");
    return 0;
}

static void VIEW_TakeRefresh(void) {
    SDL_DisplayMode mode;
    int hz = 60;
    if (SDL_GetWindowDisplayMode(VIEW_Window, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    VIEW_Period = SDL_GetPerformanceFrequency() / (uint64_t)hz;
}

static int VIEW_WindowScale(const VIEW_Options* options) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return options->scale > 0 ? options->scale : 1;
    int fits = VIEW_ScaleFor(usable.w, usable.h);
    if (options->scale <= 0)
        return fits;
    if (options->scale > fits) {
        fprintf(stderr, "trackview: --scale %d does not fit the screen's %dx%d: scale %d instead\n",
                options->scale, usable.w, usable.h, fits);
        return fits;
    }
    return options->scale;
}

// Into another program's window (a screensaver's): the window surface by
// default, as the window's visual may not be OpenGL's; the screensaver stays
// allowed, and the cursor is the owner's.
static int VIEW_OpenForeign(void) {
    // As for a window of our own: the surface is the window's own pixels,
    // handed to the X server as they are, never an OpenGL texture (which SDL
    // would make for a window of any kind without this, before it is asked).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    VIEW_Window = SDL_CreateWindowFrom((void*)(uintptr_t)VIEW_Foreign);
    if (!VIEW_Window) {
        fprintf(stderr, "trackview: cannot draw into the window 0x%lx: %s\n", VIEW_Foreign,
                SDL_GetError());
        return 0;
    }
    int automatic = !VIEW_Wanted || !strcmp(VIEW_Wanted, "auto");
    if (automatic)
        VIEW_Why = "another program's window";
    return automatic ? VIEW_OpenSurface(0) : VIEW_OpenPresenter(VIEW_Wanted);
}

// The other program's window changed size: SDL is given it anew, so that the
// presenter lays the scene out in the new size.
static int VIEW_ReopenForeign(void) {
    if (VIEW_Texture)
        SDL_DestroyTexture(VIEW_Texture);
    if (VIEW_Renderer)
        SDL_DestroyRenderer(VIEW_Renderer);
    VIEW_Texture = NULL;
    VIEW_Renderer = NULL;
    VIEW_Surface = NULL;
    free(VIEW_Staging);
    VIEW_Staging = NULL;
    SDL_DestroyWindow(VIEW_Window); // not the X window: SDL did not make it
    return VIEW_OpenForeign();
}

int VIEW_Open(const VIEW_Options* options) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    VIEW_Wanted = options->renderer;
    if (!VIEW_HackTarget(options, &VIEW_Foreign))
        return 0;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, VIEW_Foreign ? "1" : "0");
#ifdef __linux__
    if (VIEW_Foreign)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
        VIEW_ChooseDrivers();
    if (!VIEW_Foreign && getenv("DISPLAY") && (!VIEW_Wanted || !strcmp(VIEW_Wanted, "auto")))
        VIEW_StartProbe();
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        VIEW_NoDisplay(SDL_GetError());
        return 0;
    }
    if (!VIEW_RealDisplay())
        return 0;
    if (VIEW_Foreign) {
        if (!VIEW_OpenForeign() || !VIEW_HackWatch(VIEW_Foreign))
            return 0;
        VIEW_TakeRefresh();
        VIEW_Active = 1;
        METER_Start(SDL_GetTicks());
        VIEW_OpenTime = SDL_GetPerformanceCounter();
        return 1;
    }
    int scale = VIEW_WindowScale(options);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options->fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    VIEW_Window = SDL_CreateWindow("trackview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   SCR_Width * scale, SCR_Height * scale, flags);
    if (!VIEW_Window) {
        VIEW_NoDisplay(SDL_GetError());
        return 0;
    }
    SDL_SetWindowMinimumSize(VIEW_Window, SCR_Width / 4, SCR_Height / 4);
    VIEW_WindowedW = SCR_Width * scale;
    VIEW_WindowedH = SCR_Height * scale;
    if (!VIEW_OpenPresenter(options->renderer))
        return 0;
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    VIEW_TakeRefresh();
    Uint32 state = SDL_GetWindowFlags(VIEW_Window);
    VIEW_Active = (state & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ? 0 : 1;
    METER_Start(SDL_GetTicks());
    VIEW_OpenTime = SDL_GetPerformanceCounter();
    return 1;
}

// ---- Presenting ----

// Copies the canvas row by row at the texture's pitch and writes the overlay on
// the copy, so the canvas itself stays the scene's picture alone.
static void VIEW_Upload(const uint32_t* canvas) {
    void* pixels;
    int pitch;
    if (SDL_LockTexture(VIEW_Texture, NULL, &pixels, &pitch) != 0)
        return;
    const size_t rowBytes = (size_t)SCR_Width * sizeof(uint32_t);
    if (pitch >= (int)rowBytes && pitch % (int)sizeof(uint32_t) == 0) {
        uint8_t* dst = (uint8_t*)pixels;
        for (int y = 0; y < SCR_Height; y++)
            memcpy(dst + (size_t)y * (size_t)pitch, canvas + (size_t)y * SCR_Width, rowBytes);
        METER_Draw((uint32_t*)pixels, pitch / (int)sizeof(uint32_t), SCR_Height);
    }
    SDL_UnlockTexture(VIEW_Texture);
}

static void VIEW_PresentRenderer(const uint32_t* canvas) {
    VIEW_Upload(canvas);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(VIEW_Renderer, &w, &h);
    VIEW_Rect fit = VIEW_FitRect(w, h);
    SDL_Rect dst = {fit.x, fit.y, fit.w, fit.h};
    SDL_SetRenderDrawColor(VIEW_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(VIEW_Renderer);
    SDL_RenderCopy(VIEW_Renderer, VIEW_Texture, NULL, &dst);
    uint64_t start = SDL_GetPerformanceCounter();
    SDL_RenderPresent(VIEW_Renderer);
    VIEW_HandOffTicks += SDL_GetPerformanceCounter() - start;
}

// The window surface holds 32-bit pixels with red, green and blue where the
// canvas has them (nearly every X and Wayland visual): then the scene is
// scaled straight into it; any other format goes through SDL's blitter.
static int VIEW_SurfaceIsCanvasLike(const SDL_Surface* s) {
    Uint32 f = s->format->format;
    return (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(s) &&
           s->pitch % 4 == 0;
}

static void VIEW_PresentSurface(const uint32_t* canvas) {
    SDL_Surface* s = SDL_GetWindowSurface(VIEW_Window);
    if (!s)
        return;
    // A new surface (the window changed size) starts black; the bars around the
    // scene are written once, and after that only the scene's rectangle is sent.
    int fresh = s != VIEW_Surface || s->w != VIEW_SurfaceW || s->h != VIEW_SurfaceH;
    if (fresh) {
        SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 0, 0, 0));
        VIEW_Surface = s;
        VIEW_SurfaceW = s->w;
        VIEW_SurfaceH = s->h;
    }
    const uint32_t* scene = canvas;
    if (METER_ShowFps) {
        memcpy(VIEW_Staging, canvas, (size_t)SCR_Width * SCR_Height * sizeof(uint32_t));
        METER_Draw(VIEW_Staging, SCR_Width, SCR_Height);
        scene = VIEW_Staging;
    }
    VIEW_Rect fit = VIEW_FitRect(s->w, s->h);
    if (VIEW_SurfaceIsCanvasLike(s)) {
        VIEW_Scale(scene, (uint32_t*)s->pixels, s->pitch / 4, fit);
    } else {
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
            (void*)scene, SCR_Width, SCR_Height, 32, SCR_Width * 4, SDL_PIXELFORMAT_RGB888);
        if (!from)
            return;
        SDL_Rect dst = {fit.x, fit.y, fit.w, fit.h};
        SDL_BlitScaled(from, NULL, s, &dst);
        SDL_FreeSurface(from);
    }
    SDL_Rect sent = {fit.x, fit.y, fit.w, fit.h};
    uint64_t start = SDL_GetPerformanceCounter();
    if (fresh)
        SDL_UpdateWindowSurface(VIEW_Window);
    else
        SDL_UpdateWindowSurfaceRects(VIEW_Window, &sent, 1);
    VIEW_HandOffTicks += SDL_GetPerformanceCounter() - start;
}

// Spaces presents by the refresh interval when the present came back far sooner
// than a refresh, i.e. when vertical sync is not in force.
static void VIEW_Pace(void) {
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t due = VIEW_LastFrame + VIEW_Period;
    if (VIEW_LastFrame != 0 && now + VIEW_Period / 4 < due) {
        uint64_t freq = SDL_GetPerformanceFrequency();
        SDL_Delay((Uint32)((due - now) * 1000 / freq));
        VIEW_Paced++;
        now = SDL_GetPerformanceCounter();
        if (now < due + VIEW_Period)
            now = due; // keep to the schedule despite the coarse sleep
    }
    VIEW_LastFrame = now;
}

void VIEW_Present(const uint32_t* canvas) {
    uint32_t ticks = SDL_GetTicks();
    if (ticks - VIEW_SizeChecked >= 200) {
        VIEW_SizeChecked = ticks;
        if (VIEW_Foreign) {
            int w, h;
            int change = VIEW_HackPoll(&w, &h);
            if (change < 0 || (change > 0 && !VIEW_ReopenForeign())) {
                // The window has gone (the screensaver ended): so do we.
                SDL_Event quit;
                memset(&quit, 0, sizeof quit);
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                return;
            }
        } else {
            VIEW_FollowRealSize(VIEW_Window);
        }
    }
    METER_Frame(ticks);
    uint64_t start = SDL_GetPerformanceCounter();
    if (VIEW_Renderer)
        VIEW_PresentRenderer(canvas);
    else
        VIEW_PresentSurface(canvas);
    VIEW_PresentTicks += SDL_GetPerformanceCounter() - start;
    VIEW_Presents++;
    VIEW_Pace();
}

void VIEW_ToggleFullscreen(void) {
    if (VIEW_Foreign)
        return; // the other program's window is its owner's to size
    Uint32 full = SDL_GetWindowFlags(VIEW_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!full)
        SDL_GetWindowSize(VIEW_Window, &VIEW_WindowedW, &VIEW_WindowedH);
    SDL_SetWindowFullscreen(VIEW_Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // A window manager gives the window its old size and place back; without
    // one we do, or it would keep the screen's.
    if (full && VIEW_Unmanaged(VIEW_Window)) {
        SDL_SetWindowSize(VIEW_Window, VIEW_WindowedW, VIEW_WindowedH);
        SDL_SetWindowPosition(VIEW_Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    VIEW_SizeChecked = SDL_GetTicks() - 150; // look again soon, after the window manager
}

void VIEW_WindowEvent(uint32_t windowId, int event) {
    if (windowId != SDL_GetWindowID(VIEW_Window))
        return;
    switch (event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        VIEW_Active = 0;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        VIEW_Active = 1;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        VIEW_TakeRefresh();
        break;
    default:
        break;
    }
}

SDL_Window* VIEW_SdlWindow(void) {
    return VIEW_Window;
}

void VIEW_Close(void) {
    VIEW_EndProbe(); // when the start failed before the answer was wanted
    VIEW_HackDone();
    free(VIEW_Staging);
    VIEW_Staging = NULL;
    SDL_Quit();
}
