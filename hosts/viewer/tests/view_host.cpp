// view_host WxH: a plain X window of that size, as a screensaver's or a preview's,
// for trackview to draw into. Prints its id and keeps it until killed.
#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    unsigned w = 0, h = 0;
    if (argc != 2 || std::sscanf(argv[1], "%ux%u", &w, &h) != 2 || w == 0 || h == 0) {
        std::fprintf(stderr, "usage: view_host WIDTHxHEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "view_host: cannot open the display\n");
        return 1;
    }
    // White, so that a scene that does not cover what it should shows.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "view_host");
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event); // keeps the connection, and so the window, alive
    }
}
