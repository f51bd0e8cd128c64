// Posts one relative XTEST motion for every line "<dx> <dy>" read from
// standard input, flushed at once: the shortest road a motion can take to
// the X server, the floor under the phone's. Usage: motion_post

#include <cstdio>

#include "XTestDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

int main()
{
    Display *display = openXTestDisplay();
    if (display == nullptr)
        return 1;
    int dx = 0;
    int dy = 0;
    while (std::scanf("%d %d", &dx, &dy) == 2) {
        XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}
