// The desktop presenter: one window, a streaming texture the size of the scene,
// and a renderer that presents with vertical sync. Where the driver does not
// honour vertical sync (software renderers, virtual displays), presents are
// spaced at the display's refresh interval instead, so the loop never spins.
#include "view.h"

#include "core/gfx.h"
#include "meter/meter.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int VIEW_Active = 0;

static SDL_Window* VIEW_Window = NULL;
static SDL_Renderer* VIEW_Renderer = NULL;
static SDL_Texture* VIEW_Texture = NULL;
static uint64_t VIEW_Period = 0;    // performance-counter ticks per refresh
static uint64_t VIEW_LastFrame = 0; // performance counter at the last present
static uint64_t VIEW_Presents = 0;  // frames presented since VIEW_Open
static uint64_t VIEW_OpenTime = 0;  // performance counter at VIEW_Open
static int VIEW_Paced = 0;          // presents that had to be spaced out by VIEW_Pace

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
    if (options->scale > 0)
        return options->scale;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return VIEW_ScaleFor(usable.w, usable.h);
}

int VIEW_Open(const VIEW_Options* options) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
#ifdef __linux__
    VIEW_ChooseDrivers();
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        VIEW_NoDisplay(SDL_GetError());
        return 0;
    }
    if (!VIEW_RealDisplay())
        return 0;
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
    VIEW_Renderer = SDL_CreateRenderer(VIEW_Window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!VIEW_Renderer) {
        fprintf(stderr, "trackview: cannot create a renderer for the window: %s\n", SDL_GetError());
        return 0;
    }
    VIEW_Texture = SDL_CreateTexture(VIEW_Renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCR_Width, SCR_Height);
    if (!VIEW_Texture) {
        fprintf(stderr, "trackview: cannot create a %dx%d texture: %s\n", SCR_Width, SCR_Height,
                SDL_GetError());
        return 0;
    }
    // The scene carries an alpha byte it never means (black is 0x00000000 as
    // often as 0xFF000000): copy it, never blend with it.
    SDL_SetTextureBlendMode(VIEW_Texture, SDL_BLENDMODE_NONE);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    VIEW_TakeRefresh();
    Uint32 state = SDL_GetWindowFlags(VIEW_Window);
    VIEW_Active = (state & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ? 0 : 1;
    METER_Start(SDL_GetTicks());
    VIEW_OpenTime = SDL_GetPerformanceCounter();
    return 1;
}

// Copies the canvas row by row at the texture's pitch and writes the overlay on
// the copy, so the canvas itself stays the scene's picture alone.
static void VIEW_Upload(const uint32_t* canvas) {
    void* pixels;
    int pitch;
    METER_Frame(SDL_GetTicks());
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
    VIEW_Upload(canvas);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(VIEW_Renderer, &w, &h);
    VIEW_Rect fit = VIEW_FitRect(w, h);
    SDL_Rect dst = {fit.x, fit.y, fit.w, fit.h};
    SDL_SetRenderDrawColor(VIEW_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(VIEW_Renderer);
    SDL_RenderCopy(VIEW_Renderer, VIEW_Texture, NULL, &dst);
    SDL_RenderPresent(VIEW_Renderer);
    VIEW_Presents++;
    VIEW_Pace();
}

void VIEW_ToggleFullscreen(void) {
    Uint32 full = SDL_GetWindowFlags(VIEW_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(VIEW_Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void VIEW_WindowEvent(int event) {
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

void VIEW_Report(int atEnd) {
    if (atEnd) {
        double seconds = (double)(SDL_GetPerformanceCounter() - VIEW_OpenTime) /
                         (double)SDL_GetPerformanceFrequency();
        fprintf(stderr,
                "trackview: %llu frames in %.1f s, %.1f fps; %d spaced out for lack of "
                "vertical sync\n",
                (unsigned long long)VIEW_Presents, seconds,
                seconds > 0 ? (double)VIEW_Presents / seconds : 0.0, VIEW_Paced);
        return;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(VIEW_Renderer, &info) != 0)
        info.name = "unknown";
    int w = 0, h = 0;
    SDL_GetWindowSize(VIEW_Window, &w, &h);
    fprintf(stderr,
            "trackview: video driver %s, renderer %s (vertical sync %s), display refresh "
            "%.1f Hz, window %dx%d\n",
            SDL_GetCurrentVideoDriver(), info.name,
            (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "on" : "off",
            (double)SDL_GetPerformanceFrequency() / (double)VIEW_Period, w, h);
}

void VIEW_Close(void) {
    SDL_Quit();
}
