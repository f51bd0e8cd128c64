// Prints a line for every pointer motion the X server reports to an XInput2
// client: the monotonic clock's nanoseconds as the client received it. The
// first line, "ready", says the selection is in place. Other programs on the
// same machine read the same clock, so they can tell how long a motion took
// to be seen. Usage: motion_watch

#include <cstdio>
#include <ctime>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Raw motion reaches a root window selection wherever the pointer is and
// whatever holds a grab. Master devices only, so that a motion is seen once
// and not again for the device beneath.
void selectRawMotion(Display *display)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
}

} // namespace

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display named by DISPLAY\n");
        return 1;
    }
    int opcode = 0;
    int unused = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &unused, &unused)
        || XIQueryVersion(display, &major, &minor) != Success) {
        std::fprintf(stderr, "the X server has no XInput 2\n");
        XCloseDisplay(display);
        return 1;
    }
    selectRawMotion(display);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        const long long seen = monotonicNanoseconds();
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        if (cookie->evtype == XI_RawMotion) {
            std::printf("%lld\n", seen);
            std::fflush(stdout);
        }
        XFreeEventData(display, cookie);
    }
}
