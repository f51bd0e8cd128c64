#pragma once

// The display named by DISPLAY, for a benchmark that posts XTEST events; null
// after saying why on standard error.

#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

inline Display *openXTestDisplay()
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display named by DISPLAY\n");
        return nullptr;
    }
    int unused = 0;
    if (!XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        std::fprintf(stderr, "the X server has no XTEST extension\n");
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}
