// trackview: the entry point and frame loop. Window events come first, one per
// pass; a pass that finds no event waiting draws and presents one frame while
// the window is shown, and otherwise blocks until the next event.
#include "view.h"

#include "core/gfx.h"
#include "meter/meter.h"
#include "scene/kvx.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t* VIEW_Canvas = NULL;
static uint32_t VIEW_StartTime = 0;

static const char VIEW_Usage[] =
    "usage: trackview [--scale N] [--fullscreen] [--verbose]\n"
    "Shows the tracker scene in a window, 640 x 480 scaled by the largest whole\n"
    "factor that fits the desktop.\n"
    "  --scale N      scale the window by N (1 to 16) instead\n"
    "  --fullscreen   start in desktop full screen\n"
    "  --verbose      name the video driver and renderer at the start, and give\n"
    "                 the mean frame rate at the end\n"
    "Keys: Esc quits, Space shows or hides the frame rate, F11 or Alt+Enter\n"
    "toggles full screen.\n";

// 1 to run, 0 to exit with 0 (--help), -1 on a bad command line.
static int VIEW_ParseArgs(int argc, char** argv, VIEW_Options* options) {
    memset(options, 0, sizeof *options);
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            fputs(VIEW_Usage, stdout);
            return 0;
        } else if (!strcmp(arg, "--fullscreen")) {
            options->fullscreen = 1;
        } else if (!strcmp(arg, "--verbose")) {
            options->verbose = 1;
        } else if (!strcmp(arg, "--scale") && i + 1 < argc) {
            char* end;
            long s = strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || s < 1 || s > 16) {
                fprintf(stderr, "trackview: --scale wants a whole number from 1 to 16, not '%s'\n",
                        argv[i]);
                return -1;
            }
            options->scale = (int)s;
        } else {
            fprintf(stderr, "trackview: unknown argument '%s' (try --help)\n", arg);
            return -1;
        }
    }
    return 1;
}

static void VIEW_Key(const SDL_KeyboardEvent* key) {
    SDL_Keycode sym = key->keysym.sym;
    if (sym == SDLK_ESCAPE) {
        // As a close request, so that Esc and the window's close button end alike.
        SDL_Event quit;
        memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    } else if (sym == SDLK_SPACE) {
        // Every key-down, repeats included: holding Space blinks the overlay.
        METER_Toggle();
    } else if (!key->repeat && (sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) &&
                                                    (key->keysym.mod & KMOD_ALT)))) {
        VIEW_ToggleFullscreen();
    }
}

// Handles one event; 1 when it ends the loop.
static int VIEW_Event(const SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT:
        return 1;
    case SDL_KEYDOWN:
        VIEW_Key(&event->key);
        break;
    case SDL_WINDOWEVENT:
        VIEW_WindowEvent(event->window.event);
        break;
    default:
        break;
    }
    return 0;
}

static void VIEW_Loop(void) {
    int end = 0;
    while (!end) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            end = VIEW_Event(&event);
        } else if (VIEW_Active) {
            // The clock runs on while the window is hidden: on its return the
            // scene is at the wall-clock time, not where it stopped.
            KVX_Render(VIEW_Canvas, METER_SceneTime(SDL_GetTicks(), VIEW_StartTime));
            VIEW_Present(VIEW_Canvas);
        } else {
            SDL_WaitEvent(NULL);
        }
    }
}

int main(int argc, char** argv) {
    VIEW_Options options;
    int run = VIEW_ParseArgs(argc, argv, &options);
    if (run <= 0)
        return run == 0 ? 0 : 2;
    if (!VIEW_Open(&options)) {
        VIEW_Close();
        return 1;
    }
    VIEW_Canvas = (uint32_t*)calloc((size_t)SCR_Width * SCR_Height, SCR_Bpp / 8);
    if (!VIEW_Canvas) {
        fprintf(stderr, "trackview: out of memory for the canvas\n");
        VIEW_Close();
        return 1;
    }
    if (!KVX_Init()) {
        fprintf(stderr, "trackview: KVX_Init failed: out of memory for the pattern rows\n");
        VIEW_Close();
        return 1;
    }
    if (options.verbose)
        VIEW_Report(0);
    VIEW_StartTime = SDL_GetTicks();
    VIEW_Loop();
    KVX_Done();
    if (options.verbose)
        VIEW_Report(1);
    VIEW_Close();
    return 0;
}
