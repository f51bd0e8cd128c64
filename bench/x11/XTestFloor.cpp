// Posts N XTEST motion events to DISPLAY twice: once only posting (flushing
// after each, as a client that sends every motion on its own would), once
// asking for the pointer before each post. Prints the events per second of
// both. Usage: xtest_floor [N]

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "XTestDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr long defaultEventCount = 100000;

// Walks the pointer over a square so that every motion moves it.
void postMotion(Display *display, long index)
{
    const int x = 100 + static_cast<int>(index % 500);
    const int y = 100 + static_cast<int>((index / 500) % 500);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XFlush(display);
}

void queryPointer(Display *display)
{
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned buttons = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
}

// Events per second, counting until the server has handled the last one.
template <typename Post>
double eventsPerSecond(Display *display, long count, Post post)
{
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        post(i);
    }
    XSync(display, False);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(count) / elapsed.count();
}

} // namespace

int main(int argc, char **argv)
{
    long count = defaultEventCount;
    if (argc > 1) {
        char *end = nullptr;
        count = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || count <= 0) {
            std::fprintf(stderr, "usage: %s [event count > 0]\n", argv[0]);
            return 2;
        }
    }
    Display *display = openXTestDisplay();
    if (display == nullptr)
        return 1;

    const double postingOnly = eventsPerSecond(display, count, [display](long i) { postMotion(display, i); });
    const double withQuery = eventsPerSecond(display, count, [display](long i) {
        queryPointer(display);
        postMotion(display, i);
    });
    std::printf("events: %ld\n", count);
    std::printf("posting only:        %.0f events/s\n", postingOnly);
    std::printf("query before each:   %.0f events/s\n", withQuery);
    XCloseDisplay(display);
    return 0;
}
