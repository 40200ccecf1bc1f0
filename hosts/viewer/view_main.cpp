// trackview: the entry point and frame loop. Window events come first, one per
// pass; a pass that finds no event waiting draws and presents one frame while
// the window is shown and the clock runs, and otherwise blocks until the next
// event (a paused scene is drawn again only when something changed).
#include "view.h"

#include "core/gfx.h"
#include "hosts/meter/meter.h"
#include "scene/tools.h"
#include "hosts/shot/out_file.h"

#include <SDL.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

static uint32_t* VIEW_Canvas = NULL;
static VIEW_Clock VIEW_Time;
static float VIEW_Shown = 0;  // SceneTime of the frame on screen
static uint32_t VIEW_ShownMs; // the clock reading it was painted for
static int VIEW_Redraw = 1;   // while paused: the frame must be presented again
static int VIEW_ShotNumber = 0;
static volatile sig_atomic_t VIEW_Stop = 0; // the signal that asked us to end, or 0
static sigset_t VIEW_Stops;                 // the signals that set it

static const char VIEW_Usage[] =
    "usage: trackview [--scale N] [--fullscreen] [--renderer NAME] [--host win|dos]\n"
    "                 [--window-id ID | --root] [--fps] [--verbose]\n"
    "       trackview --help | --version\n"
    "Shows the tracker scene in a window, 640 x 480 scaled by the largest whole\n"
    "factor that fits the desktop.\n"
    "  --scale N        scale the window by N (1 to 16) instead; a factor too large\n"
    "                   for the screen becomes the largest that fits\n"
    "  --fullscreen     start in desktop full screen\n"
    "  --renderer NAME  how to draw: auto (default: SDL's first choice, or the\n"
    "                   window surface where OpenGL runs in software), surface\n"
    "                   (the scene scaled by trackview into the window's own\n"
    "                   pixels), or one of SDL's renderers: %s\n"
    "  --host win|dos   the Windows program's picture (default) or the DOS\n"
    "                   program's: its oscilloscopes and its C runtime's notes\n"
    "  --window-id ID   draw into the X window ID (decimal or 0x hex) of another\n"
    "                   program, as a screensaver hack does: the scene at the\n"
    "                   largest whole scale that fits, centred on black; the\n"
    "                   same with $XSCREENSAVER_WINDOW set\n"
    "  --root           draw into the root window ($XSCREENSAVER_WINDOW's first)\n"
    "  --fps            show the frame rate from the start\n"
    "                   These three also take one dash (-window-id, -root, -fps),\n"
    "                   as xscreensaver passes them; its other options (-window,\n"
    "                   -install, -noinstall, -mono, -pair, -sync, -visual V,\n"
    "                   -geometry G, -display D) are taken and, but for -display,\n"
    "                   ignored.\n"
    "  --verbose        name the video driver and renderer at the start, and give\n"
    "                   the mean frame rate and the cost of a present at the end\n"
    "  --version        print the version and exit\n"
    "Keys: Esc or Q quits; Space shows or hides the frame rate; F11, Alt+Enter, F or\n"
    "a double click toggles full screen; P pauses and resumes; while paused\n"
    "Right and Left step one frame (1/60 s) on and back; S writes the frame on\n"
    "screen to trackview-NNNN.png in the current folder and names it on stderr.\n"
    "Exit status: 0 after Esc, Q, closing the window, or once another program's\n"
    "window drawn into is gone; 1 when there is no display or the window cannot\n"
    "be drawn into, 2 for a bad command line (a window id must fit X's 32 bits).\n"
    "On SIGTERM, SIGINT or SIGHUP it puts the display back and ends by that\n"
    "signal, quietly.\n";

static int VIEW_Missing(const char* option, const char* what) {
    fprintf(stderr, "trackview: %s needs a value: %s\n", option, what);
    return -1;
}

static int VIEW_BadWindowId(const char* from, const char* value) {
    fprintf(stderr, "trackview: %s wants an X window id (as 0x2a00007), not '%s'\n", from, value);
    return -1;
}

// xscreensaver's options for its hacks that trackview takes and ignores, each
// with the number of values it takes.
static int VIEW_IgnoredOption(const char* name) {
    static const char* const flags[] = {"window", "install", "noinstall", "mono", "pair", "sync"};
    static const char* const valued[] = {"visual", "geometry"};
    for (const char* f : flags)
        if (!strcmp(name, f))
            return 0;
    for (const char* v : valued)
        if (!strcmp(name, v))
            return 1;
    return -1;
}

// The screensaver's options, which come with one dash or two, at argv[*i]:
// 1 when taken (*i on its last word), 0 when it is none of them, -1 when bad.
static int VIEW_HackOption(int argc, char** argv, int* i, VIEW_Options* options) {
    const char* arg = argv[*i];
    int last = *i + 1 >= argc;
    const char* name = arg[0] == '-' ? arg + 1 + (arg[1] == '-') : "";
    int ignored = VIEW_IgnoredOption(name);
    if (ignored >= 0) {
        if (ignored > 0 && last)
            return VIEW_Missing(arg, "a value, which trackview ignores");
        *i += ignored;
    } else if (!strcmp(name, "window-id")) {
        if (last)
            return VIEW_Missing(arg, "an X window id");
        const char* id = argv[++*i];
        if (!VIEW_ParseWindowId(id, &options->windowId))
            return VIEW_BadWindowId(arg, id);
    } else if (!strcmp(name, "root")) {
        options->root = 1;
    } else if (!strcmp(name, "fps")) {
        options->fps = 1;
    } else if (!strcmp(name, "display")) {
        if (last)
            return VIEW_Missing(arg, "an X display, as :0");
        setenv("DISPLAY", argv[++*i], 1);
    } else {
        return 0;
    }
    return 1;
}

static int VIEW_TakeScale(const char* value, VIEW_Options* options) {
    char* end;
    long s = strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || s < 1 || s > 16) {
        fprintf(stderr, "trackview: --scale wants a whole number from 1 to 16, not '%s'\n", value);
        return -1;
    }
    options->scale = (int)s;
    return 1;
}

static int VIEW_TakeRenderer(const char* value, VIEW_Options* options) {
    options->renderer = value;
    if (!VIEW_KnownRenderer(value)) {
        fprintf(stderr, "trackview: --renderer wants one of %s, not '%s'\n", VIEW_RendererNames(),
                value);
        return -1;
    }
    return 1;
}

static int VIEW_TakeHost(const char* value, VIEW_Options* options) {
    if (!strcmp(value, "win")) {
        options->host = KVX_SCOPES_WIN;
    } else if (!strcmp(value, "dos")) {
        options->host = KVX_SCOPES_DOS;
    } else {
        fprintf(stderr, "trackview: --host wants win or dos, not '%s'\n", value);
        return -1;
    }
    return 1;
}

// trackview's own options at argv[*i]: 1 when taken (*i on its last word), 0
// to exit with 0 (--help, --version), -1 when bad or unknown.
static int VIEW_OwnOption(int argc, char** argv, int* i, VIEW_Options* options) {
    const char* arg = argv[*i];
    int last = *i + 1 >= argc;
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
        printf(VIEW_Usage, VIEW_RendererNames() + strlen("auto, surface, "));
        return 0;
    } else if (!strcmp(arg, "--version")) {
        printf("trackview %s\n", TRACK_VERSION);
        return 0;
    } else if (!strcmp(arg, "--fullscreen")) {
        options->fullscreen = 1;
    } else if (!strcmp(arg, "--verbose")) {
        options->verbose = 1;
    } else if (!strcmp(arg, "--scale")) {
        return last ? VIEW_Missing(arg, "a whole number from 1 to 16")
                    : VIEW_TakeScale(argv[++*i], options);
    } else if (!strcmp(arg, "--renderer")) {
        return last ? VIEW_Missing(arg, VIEW_RendererNames())
                    : VIEW_TakeRenderer(argv[++*i], options);
    } else if (!strcmp(arg, "--host")) {
        return last ? VIEW_Missing(arg, "win or dos") : VIEW_TakeHost(argv[++*i], options);
    } else {
        fprintf(stderr, "trackview: unknown argument '%s' (try --help)\n", arg);
        return -1;
    }
    return 1;
}

// 1 to run, 0 to exit with 0 (--help, --version), -1 on a bad command line.
static int VIEW_ParseArgs(int argc, char** argv, VIEW_Options* options) {
    memset(options, 0, sizeof *options);
    options->host = KVX_SCOPES_WIN;
    for (int i = 1; i < argc; i++) {
        int taken = VIEW_HackOption(argc, argv, &i, options);
        if (taken == 0)
            taken = VIEW_OwnOption(argc, argv, &i, options);
        if (taken <= 0)
            return taken;
    }
    // xscreensaver names its window in the environment (and passes -root too);
    // -window-id comes first. An empty value names none.
    const char* env = getenv("XSCREENSAVER_WINDOW");
    if (!options->windowId && env && *env) {
        if (!VIEW_ParseWindowId(env, &options->windowId))
            return VIEW_BadWindowId("$XSCREENSAVER_WINDOW", env);
        options->windowFromEnv = 1;
    }
    return 1;
}

// Writes the frame on screen (the overlay too, when it shows) at the scene's
// own size, to the first free trackview-NNNN.png of the current folder.
// A name taken meanwhile (by another program) moves on to the next number.
static void VIEW_Shot(void) {
    static uint32_t frame[SCR_Width * SCR_Height];
    memcpy(frame, VIEW_Canvas, sizeof frame);
    METER_Draw(frame, SCR_Width, SCR_Height);
    char name[32], error[512];
    int written;
    do {
        struct stat st;
        do {
            snprintf(name, sizeof name, "trackview-%04d.png", ++VIEW_ShotNumber);
        } while (stat(name, &st) == 0 && VIEW_ShotNumber < 100000);
        written = VIEW_WriteShot(name, frame, SCR_Width, SCR_Height, error, sizeof error);
    } while (!written && errno == EEXIST && VIEW_ShotNumber < 100000);
    if (written)
        fprintf(stderr, "trackview: wrote %s (SceneTime %.6f s)\n", name, (double)VIEW_Shown);
    else
        fprintf(stderr, "trackview: cannot write the frame: %s\n", error);
}

static void VIEW_Key(const SDL_KeyboardEvent* key) {
    SDL_Keycode sym = key->keysym.sym;
    if (sym == SDLK_ESCAPE || sym == SDLK_q) {
        // As a close request, so that Esc and the window's close button end alike.
        SDL_Event quit;
        memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    } else if (sym == SDLK_SPACE) {
        // Every key-down, repeats included: holding Space blinks the overlay.
        METER_Toggle();
    } else if (!key->repeat &&
               (sym == SDLK_F11 || sym == SDLK_f ||
                ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key->keysym.mod & KMOD_ALT)))) {
        VIEW_ToggleFullscreen();
    } else if (sym == SDLK_p && !key->repeat) {
        // Paused at the frame on screen, which then stays as it is; resumed, the
        // scene goes on from there.
        VIEW_ClockPause(&VIEW_Time, VIEW_Time.paused ? SDL_GetTicks() : VIEW_ShownMs);
    } else if (sym == SDLK_RIGHT || sym == SDLK_LEFT) {
        // Repeats step too: holding an arrow plays the scene slowly on or back.
        VIEW_ClockStep(&VIEW_Time, sym == SDLK_RIGHT ? 1 : -1);
    } else if (sym == SDLK_s && !key->repeat) {
        VIEW_Shot();
        return;
    }
    VIEW_Redraw = 1;
}

// Handles one event; 1 when it ends the loop.
static int VIEW_Event(const SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT:
        return 1;
    case SDL_KEYDOWN:
        VIEW_Key(&event->key);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == SDL_BUTTON_LEFT && event->button.clicks == 2)
            VIEW_ToggleFullscreen();
        break;
    case SDL_WINDOWEVENT:
        VIEW_WindowEvent(event->window.windowID, event->window.event);
        VIEW_Redraw = 1;
        break;
    default:
        break;
    }
    return 0;
}

static void VIEW_OnStop(int signal) {
    VIEW_Stop = signal;
}

// SIGINT, SIGTERM and SIGHUP end the loop, and after the display is put back
// the process ends by the signal, as a program killed by it would (so
// xscreensaver, a shell or a service manager sees what happened). Not SDL's
// handlers, which tell no signal from a close request. A signal ignored from
// the start (a background job's SIGINT) stays ignored. No SA_RESTART: the
// signal cuts short SDL's wait for an event while the scene is paused.
static void VIEW_CatchStops(void) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sigemptyset(&VIEW_Stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&VIEW_Stops, signal);
        struct sigaction action;
        if (sigaction(signal, NULL, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        memset(&action, 0, sizeof action);
        action.sa_handler = VIEW_OnStop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, NULL);
    }
}

// After the clean-up: ends by the signal that stopped the loop, if one did.
static int VIEW_EndByStop(void) {
    int stop = VIEW_Stop;
    if (stop == 0)
        return 0;
    signal(stop, SIG_DFL);
    raise(stop);
    return 128 + stop; // not reached: the default action of each ends the process
}

static void VIEW_Loop(void) {
    int end = 0;
    while (!end && !VIEW_Stop) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            end = VIEW_Event(&event);
        } else if (VIEW_Active && (!VIEW_Time.paused || VIEW_Redraw)) {
            // The clock runs on while the window is hidden: on its return the
            // scene is at the wall-clock time, not where it stopped. A paused
            // scene is painted once per change: the first tenth of a second of
            // a cycle draws new rows with every frame.
            uint32_t now = SDL_GetTicks();
            float t = VIEW_ClockTime(&VIEW_Time, now);
            if (!VIEW_Time.paused || t != VIEW_Shown) {
                uint64_t start = SDL_GetPerformanceCounter();
                KVX_Render(VIEW_Canvas, t);
                VIEW_SceneTicks += SDL_GetPerformanceCounter() - start;
                VIEW_Shown = t;
                VIEW_ShownMs = now;
            }
            VIEW_Redraw = 0;
            VIEW_Present(VIEW_Canvas);
        } else {
            VIEW_WaitEvent(VIEW_SdlWindow(), &VIEW_Stop, &VIEW_Stops);
        }
    }
}

int main(int argc, char** argv) {
    // Its shots are files like trackshot's.
    shot::GuardWrites();
    VIEW_CatchStops();
    VIEW_Options options;
    int run = VIEW_ParseArgs(argc, argv, &options);
    if (run <= 0)
        return run == 0 ? 0 : 2;
    KVX_UseHost(options.host);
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
        fprintf(stderr, "trackview: the scene could not be set up (out of memory)\n");
        VIEW_Close();
        return 1;
    }
    if (options.verbose)
        VIEW_Report(0);
    if (options.fps && !METER_ShowFps)
        METER_Toggle();
    VIEW_ShownMs = SDL_GetTicks();
    VIEW_ClockStart(&VIEW_Time, VIEW_ShownMs);
    VIEW_Loop();
    KVX_Done();
    if (options.verbose)
        VIEW_Report(1);
    free(VIEW_Canvas);
    VIEW_Close();
    return VIEW_EndByStop();
}
