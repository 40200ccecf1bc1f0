// trackview --verbose: how the scene is presented (at the start) and what a present cost
// (after the loop).
#include "view.h"
#include "view_sdl.h"

#include <SDL.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

// What writing the window's pixels once costs here: the median memset of a
// buffer the window's size, each time into memory that is not in the caches
// (as the window's pixels are not, which the display reads between frames).
// That takes 64 MiB for a moment, so it is measured only for --verbose's
// closing lines, after the loop.
static double VIEW_WriteOnceTicks(int w, int h) {
    const size_t words = (size_t)w * (size_t)h;
    const size_t count = (64u << 20) / (words * 4) + 2; // 64 MiB and more: past the caches
    std::vector<std::vector<uint32_t>> pool(count, std::vector<uint32_t>(words, 1));
    std::vector<uint64_t> times;
    for (int pass = 0; pass < 3; pass++) {
        for (std::vector<uint32_t>& buffer : pool) {
            uint64_t start = SDL_GetPerformanceCounter();
            memset(buffer.data(), pass, words * sizeof(uint32_t));
            times.push_back(SDL_GetPerformanceCounter() - start);
        }
    }
    std::sort(times.begin(), times.end());
    volatile uint32_t keep = pool[count / 2][words / 2];
    (void)keep;
    return (double)times[times.size() / 2];
}

static void VIEW_OutputSize(int* w, int* h) {
    *w = *h = 0;
    if (VIEW_Renderer)
        SDL_GetRendererOutputSize(VIEW_Renderer, w, h);
    else
        SDL_GetWindowSizeInPixels(VIEW_Window, w, h);
}

// How the window surface reaches the display: as the window's own pixels (an
// X image), or through a renderer SDL made for the window behind our back.
static const char* VIEW_SurfaceRoute(void) {
    static std::string route;
    SDL_Renderer* behind = SDL_GetRenderer(VIEW_Window);
    SDL_RendererInfo info;
    if (!behind)
        return "sent as the window's own pixels";
    route = std::string("sent through SDL's ") +
            (SDL_GetRendererInfo(behind, &info) == 0 ? info.name : "unknown") + " texture";
    return route.c_str();
}

static const char* VIEW_PresenterName(void) {
    static SDL_RendererInfo info;
    if (!VIEW_Renderer)
        return VIEW_Surface_Name;
    if (SDL_GetRendererInfo(VIEW_Renderer, &info) != 0)
        return "unknown";
    return info.name;
}

void VIEW_Report(int atEnd) {
    int w = 0, h = 0;
    VIEW_OutputSize(&w, &h);
    if (atEnd) {
        double freq = (double)SDL_GetPerformanceFrequency();
        double seconds = (double)(SDL_GetPerformanceCounter() - VIEW_OpenTime) / freq;
        fprintf(stderr,
                "trackview: %llu frames in %.1f s, %.1f fps; %d spaced out for lack of "
                "vertical sync\n",
                (unsigned long long)VIEW_Presents, seconds,
                seconds > 0 ? (double)VIEW_Presents / seconds : 0.0, VIEW_Paced);
        if (VIEW_Presents > 0 && w > 0 && h > 0) {
            double frames = (double)VIEW_Presents;
            double present = (double)VIEW_PresentTicks / frames / freq * 1e3;
            double handOff = (double)VIEW_HandOffTicks / frames / freq * 1e3;
            double once = (double)VIEW_WriteOnceTicks(w, h) / freq * 1e3;
            // The hand-off (SDL_RenderPresent, or sending the surface to the X
            // server and waiting for it) is counted apart: much of it is the
            // display server's work or the renderer's threads, not ours.
            fprintf(stderr,
                    "trackview: present %.3f ms a frame (%s, %dx%d): %.3f ms drawing, %.3f ms "
                    "handing over; writing the window's pixels once %.3f ms; present %.2f x, "
                    "drawing %.2f x that\n",
                    present, VIEW_PresenterName(), w, h, present - handOff, handOff, once,
                    once > 0 ? present / once : 0.0, once > 0 ? (present - handOff) / once : 0.0);
            fprintf(stderr, "trackview: the scene %.3f ms a frame\n",
                    (double)VIEW_SceneTicks / frames / freq * 1e3);
        }
        return;
    }
    int vsync = 0;
    SDL_RendererInfo info;
    if (VIEW_Renderer && SDL_GetRendererInfo(VIEW_Renderer, &info) == 0)
        vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_GetWindowSize(VIEW_Window, &w, &h);
    fprintf(stderr,
            "trackview: video driver %s, renderer %s (%s%s%s; vertical sync %s), display refresh "
            "%.1f Hz, window %dx%d\n",
            SDL_GetCurrentVideoDriver(), VIEW_PresenterName(), VIEW_Why, VIEW_Renderer ? "" : "; ",
            VIEW_Renderer ? "" : VIEW_SurfaceRoute(), vsync ? "on" : "off",
            (double)SDL_GetPerformanceFrequency() / (double)VIEW_Period, w, h);
}
