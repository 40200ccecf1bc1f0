// trackview as a screensaver hack: drawing into an X window that another
// program owns (xscreensaver's, a preview's, the root window). Which window is
// decided here; SDL draws into it (SDL_CreateWindowFrom). SDL neither follows
// such a window's size nor survives its end, so a connection of our own watches
// it: a new size makes the presenter start again at that size, and once the
// window is gone trackview ends quietly (xscreensaver destroys its window and
// sends SIGTERM in either order).
#include "view.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef VIEW_HAVE_X11
#include <X11/Xlib.h>

static Display* VIEW_Watch = NULL;    // our own connection, for the window's events
static unsigned long VIEW_Target = 0; // the window drawn into
static int VIEW_TargetGone = 0;       // an X request on the window failed: it is gone
static int VIEW_TargetW = 0, VIEW_TargetH = 0;
static XErrorHandler VIEW_PreviousHandler = NULL;
static Display* VIEW_Checking = NULL; // the connection that checks the window at the start

// Errors about the window drawn into mean that it has gone, and any error of
// the first check that it cannot be drawn into; every other error is left to
// the handler before ours (Xlib's prints it and exits). SDL puts a handler of
// its own before ours, which calls ours.
static int VIEW_XError(Display* display, XErrorEvent* error) {
    if ((VIEW_Checking != NULL && display == VIEW_Checking) ||
        (VIEW_Target != 0 && error->resourceid == VIEW_Target &&
         (error->error_code == BadWindow || error->error_code == BadDrawable ||
          error->error_code == BadMatch))) {
        VIEW_TargetGone = 1;
        return 0;
    }
    return VIEW_PreviousHandler ? VIEW_PreviousHandler(display, error) : 0;
}

int VIEW_HackTarget(const VIEW_Options* options, unsigned long* window) {
    *window = 0;
    unsigned long id = options->windowId;
    const char* named = NULL;
    if (id)
        named = options->windowFromEnv ? "$XSCREENSAVER_WINDOW" : "-window-id";
    else if (!options->root)
        return 1;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        const char* name = getenv("DISPLAY");
        fprintf(stderr, "trackview: cannot open the display '%s' to draw into its %s\n",
                name ? name : "", named ? "window" : "root window");
        return 0;
    }
    if (!named) {
        id = DefaultRootWindow(display);
        named = "-root";
    }
    // From here to the end the handler is ours: an error about the window is
    // our one line, never Xlib's report and exit.
    VIEW_TargetGone = 0;
    VIEW_Checking = display;
    VIEW_PreviousHandler = XSetErrorHandler(VIEW_XError);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display, (Window)id, &attributes);
    XSync(display, False);
    VIEW_Checking = NULL;
    XCloseDisplay(display);
    if (!ok || VIEW_TargetGone) {
        fprintf(stderr, "trackview: there is no window 0x%lx (%s) on the display\n", id, named);
        return 0;
    }
    if (attributes.c_class == InputOnly) {
        fprintf(stderr, "trackview: the window 0x%lx (%s) takes input only, no drawing\n", id,
                named);
        return 0;
    }
    VIEW_Target = id;
    *window = id;
    return 1;
}

int VIEW_HackWatch(unsigned long window) {
    VIEW_Watch = XOpenDisplay(NULL);
    if (!VIEW_Watch) {
        fprintf(stderr, "trackview: cannot open the display a second time to watch the window\n");
        return 0;
    }
    XSelectInput(VIEW_Watch, (Window)window, StructureNotifyMask);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(VIEW_Watch, (Window)window, &attributes)) {
        VIEW_TargetW = attributes.width;
        VIEW_TargetH = attributes.height;
    }
    XSync(VIEW_Watch, False);
    if (VIEW_TargetGone) {
        fprintf(stderr, "trackview: the window 0x%lx went away before it was drawn into\n", window);
        return 0;
    }
    return 1;
}

int VIEW_HackPoll(int* w, int* h) {
    if (!VIEW_Watch)
        return 0;
    int resized = 0;
    while (XPending(VIEW_Watch)) {
        XEvent event;
        XNextEvent(VIEW_Watch, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == (Window)VIEW_Target) {
            VIEW_TargetGone = 1;
        } else if (event.type == ConfigureNotify &&
                   event.xconfigure.window == (Window)VIEW_Target &&
                   (event.xconfigure.width != VIEW_TargetW ||
                    event.xconfigure.height != VIEW_TargetH)) {
            VIEW_TargetW = event.xconfigure.width;
            VIEW_TargetH = event.xconfigure.height;
            resized = 1;
        }
    }
    if (VIEW_TargetGone)
        return -1;
    *w = VIEW_TargetW;
    *h = VIEW_TargetH;
    return resized;
}

void VIEW_HackDone(void) {
    if (VIEW_Watch) {
        XCloseDisplay(VIEW_Watch);
        VIEW_Watch = NULL;
    }
    // SDL's connection may still speak of the window while it closes: the
    // handler stays, ignoring the window's errors.
}
#else
int VIEW_HackTarget(const VIEW_Options* options, unsigned long* window) {
    *window = 0;
    if (options->windowId || options->root || getenv("XSCREENSAVER_WINDOW")) {
        fprintf(stderr, "trackview: this build has no X11: it cannot draw into another window\n");
        return 0;
    }
    return 1;
}
int VIEW_HackWatch(unsigned long window) {
    (void)window;
    return 0;
}
int VIEW_HackPoll(int* w, int* h) {
    (void)w;
    (void)h;
    return 0;
}
void VIEW_HackDone(void) {}
#endif
