// Posts one relative XTEST motion for every line "<dx> <dy>" read from
// standard input, flushed at once: the shortest road a motion can take to
// the X server, the floor under the phone's. Usage: motion_post

#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display named by DISPLAY\n");
        return 1;
    }
    int unused = 0;
    if (!XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        std::fprintf(stderr, "the X server has no XTEST extension\n");
        XCloseDisplay(display);
        return 1;
    }
    int dx = 0;
    int dy = 0;
    while (std::scanf("%d %d", &dx, &dy) == 2) {
        XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
