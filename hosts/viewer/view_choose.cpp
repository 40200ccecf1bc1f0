// Choosing the desktop presenter: the renderers --renderer may name, the probe of the
// OpenGL that SDL would render with, and opening the one chosen on the window.
#include "view.h"
#include "view_sdl.h"

#include "core/gfx.h"

#include <SDL.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

const char VIEW_Surface_Name[] = "surface";

const char* VIEW_RendererNames(void) {
    static std::string names;
    if (names.empty()) {
        names = "auto, surface";
        for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0)
                names += std::string(", ") + info.name;
        }
    }
    return names.c_str();
}

static int VIEW_RenderDriverIndex(const char* name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && !strcmp(info.name, name))
            return i;
    }
    return -1;
}

int VIEW_KnownRenderer(const char* name) {
    return !strcmp(name, "auto") || !strcmp(name, VIEW_Surface_Name) ||
           VIEW_RenderDriverIndex(name) >= 0;
}

// The OpenGL that SDL would render with, asked of a hidden window of its own so
// that ours stays untouched: 1 when it rasterizes in software (Mesa's llvmpipe,
// softpipe or swrast, and their like), 0 when not or when there is none.
static int VIEW_SoftwareOpenGL(std::string* name) {
    typedef const unsigned char* (*GetString)(unsigned int);
    const unsigned int GL_RENDERER_NAME = 0x1F01; // GL_RENDERER
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe)
        return 0;
    int soft = 0;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (context) {
        GetString getString = (GetString)SDL_GL_GetProcAddress("glGetString");
        const unsigned char* text = getString ? getString(GL_RENDERER_NAME) : NULL;
        if (text) {
            *name = (const char*)text;
            static const char* const software[] = {"llvmpipe", "softpipe", "swrast",
                                                   "Software Rasterizer", "SwiftShader"};
            for (const char* s : software)
                if (name->find(s) != std::string::npos)
                    soft = 1;
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return soft;
}

// The probe runs in a child process of its own, started before SDL opens the
// display and answering while the window is made: an OpenGL context leaves
// its driver mapped and, with llvmpipe, a thread for every core, idle but for
// good, which the process that presents has no use for.
static pid_t VIEW_ProbePid = -1;
static int VIEW_ProbeFd = -1;

void VIEW_StartProbe(void) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string answer = "none";
        if (SDL_Init(SDL_INIT_VIDEO) == 0 && !strcmp(SDL_GetCurrentVideoDriver(), "x11")) {
            std::string name;
            int soft = VIEW_SoftwareOpenGL(&name);
            answer = (soft ? "soft " : "hard ") + name;
        }
        ssize_t written = write(fds[1], answer.data(), answer.size());
        (void)written;
        _exit(0); // not SDL_Quit or exit: nothing of the parent's is the child's to end
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    VIEW_ProbePid = pid;
    VIEW_ProbeFd = fds[0];
}

// The probe's answer, as VIEW_SoftwareOpenGL's; asked here where no probe runs.
static int VIEW_ProbeAnswer(std::string* name) {
    if (VIEW_ProbeFd < 0)
        return VIEW_SoftwareOpenGL(name);
    std::string answer;
    char buffer[256];
    ssize_t got;
    while ((got = read(VIEW_ProbeFd, buffer, sizeof buffer)) != 0) {
        if (got > 0)
            answer.append(buffer, (size_t)got);
        else if (errno != EINTR)
            break;
    }
    close(VIEW_ProbeFd);
    VIEW_ProbeFd = -1;
    while (waitpid(VIEW_ProbePid, NULL, 0) < 0 && errno == EINTR) {
    }
    VIEW_ProbePid = -1;
    if (answer.compare(0, 5, "soft ") != 0 && answer.compare(0, 5, "hard ") != 0)
        return 0;
    *name = answer.substr(5);
    return answer[0] == 's';
}

static int VIEW_OpenRenderer(int index) {
    VIEW_Renderer = SDL_CreateRenderer(VIEW_Window, index, SDL_RENDERER_PRESENTVSYNC);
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
    return 1;
}

// quiet: a failure is no error (SDL's renderer is tried next).
int VIEW_OpenSurface(int quiet) {
    VIEW_Staging = (uint32_t*)calloc((size_t)SCR_Width * SCR_Height, sizeof(uint32_t));
    if (!VIEW_Staging) {
        fprintf(stderr, "trackview: out of memory for the overlay's copy of the canvas\n");
        return 0;
    }
    if (!SDL_GetWindowSurface(VIEW_Window)) {
        if (!quiet)
            fprintf(stderr, "trackview: cannot draw into the window: %s\n", SDL_GetError());
        return 0;
    }
    return 1;
}

int VIEW_OpenPresenter(const char* wanted) {
    // On X the window surface can be the window's own memory, handed to the
    // server as it is (shared memory); by default SDL would put it on an OpenGL
    // texture, which is the very cost the surface is there to avoid. Other
    // drivers have no surface of their own and keep SDL's way.
    int x11 = !strcmp(SDL_GetCurrentVideoDriver(), "x11");
    if (x11)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!wanted || !strcmp(wanted, "auto")) {
        std::string gl;
        if (x11 && VIEW_ProbeAnswer(&gl)) {
            static std::string why;
            why = "OpenGL is " + gl + ", a software rasterizer";
            VIEW_Why = why.c_str();
            if (VIEW_OpenSurface(1))
                return 1;
            free(VIEW_Staging);
            VIEW_Staging = NULL;
        }
        VIEW_Why = "SDL's first choice";
        return VIEW_OpenRenderer(-1);
    }
    VIEW_Why = "--renderer";
    if (!strcmp(wanted, VIEW_Surface_Name))
        return VIEW_OpenSurface(0);
    return VIEW_OpenRenderer(VIEW_RenderDriverIndex(wanted));
}

void VIEW_EndProbe(void) {
    if (VIEW_ProbeFd >= 0) {
        std::string unused;
        VIEW_ProbeAnswer(&unused);
    }
}
