// The window's real size, a workaround for X window managers and their absence.
//
// SDL believes a full-screen window has the desktop's size as soon as it has
// asked for it. On X that is the window manager's to grant; without one (a bare
// server: a kiosk, a display wall) nobody does, the window keeps its size, and
// everything laid out for the desktop's size is cut off. So the real size is
// checked against SDL's: without a window manager we resize the window
// ourselves, as one would; with one that left it otherwise, SDL is told the
// real size (the synthetic ConfigureNotify that ICCCM window managers send), so
// that the picture is always laid out in the window's real drawable size.
#include "view.h"

#include <SDL.h>
#include <poll.h>
#include <string.h>

#ifdef VIEW_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static int VIEW_X11(SDL_Window* sdl, Display** display, Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return 1;
}

static int VIEW_HasWindowManager(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return 0;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    int found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return found;
}

void VIEW_FollowRealSize(SDL_Window* sdl) {
    Display* display;
    Window window;
    if (!VIEW_X11(sdl, &display, &window))
        return;
    XWindowAttributes real;
    if (!XGetWindowAttributes(display, window, &real))
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    if (real.width == w && real.height == h)
        return;
    int full = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!VIEW_HasWindowManager(display)) {
        if (full) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(sdl), &bounds) != 0)
                return;
            XMoveResizeWindow(display, window, bounds.x, bounds.y, (unsigned)bounds.w,
                              (unsigned)bounds.h);
            XRaiseWindow(display, window);
        } else {
            XResizeWindow(display, window, (unsigned)w, (unsigned)h);
        }
    } else {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.display = display;
        event.xconfigure.event = window;
        event.xconfigure.window = window;
        // A synthetic ConfigureNotify gives the place on the root window.
        int rootX = real.x, rootY = real.y;
        Window child;
        XTranslateCoordinates(display, window, real.root, 0, 0, &rootX, &rootY, &child);
        event.xconfigure.x = rootX;
        event.xconfigure.y = rootY;
        event.xconfigure.width = real.width;
        event.xconfigure.height = real.height;
        XSendEvent(display, window, False, StructureNotifyMask, &event);
    }
    XFlush(display);
}

// 1 on an X server without a window manager: there a window's size and place
// are ours to keep.
int VIEW_Unmanaged(SDL_Window* sdl) {
    Display* display;
    Window window;
    return VIEW_X11(sdl, &display, &window) && !VIEW_HasWindowManager(display);
}

void VIEW_WaitEvent(SDL_Window* sdl, const volatile sig_atomic_t* stop, const sigset_t* stops) {
    Display* display;
    Window window;
    if (!VIEW_X11(sdl, &display, &window)) {
        SDL_WaitEventTimeout(NULL, 100);
        return;
    }
    sigset_t before;
    sigprocmask(SIG_BLOCK, stops, &before);
    SDL_PumpEvents();
    if (!*stop && SDL_PeepEvents(NULL, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0 &&
        XPending(display) == 0) {
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        ppoll(&connection, 1, NULL, &before);
    }
    sigprocmask(SIG_SETMASK, &before, NULL);
}
#else
void VIEW_WaitEvent(SDL_Window*, const volatile sig_atomic_t*, const sigset_t*) {
    SDL_WaitEventTimeout(NULL, 100);
}
void VIEW_FollowRealSize(SDL_Window*) {}
int VIEW_Unmanaged(SDL_Window*) {
    return 0;
}
#endif
