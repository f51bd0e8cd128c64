#pragma once

#include "TestDisplay.h"
#include "platform/linux/x11/X11Connection.h"

#include <ostream>

#include <X11/Xlib.h>

namespace quillfern::platform::x11::testing {

// A pointer position on the root window, in device pixels.
struct RootPosition {
    int x;
    int y;
    friend bool operator==(const RootPosition &, const RootPosition &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const RootPosition &position)
{
    return out << "(" << position.x << ", " << position.y << ")";
}

// Where the test's own client sees the pointer, without making the backend
// send what it buffered.
inline RootPosition pointerSeenFromOutside(TestDisplay &testDisplay)
{
    Display *dpy = testDisplay.display();
    Window root = None;
    Window child = None;
    RootPosition position{};
    int windowX = 0;
    int windowY = 0;
    unsigned buttons = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &position.x, &position.y, &windowX, &windowY, &buttons);
    return position;
}

// Where the server has the pointer, once it handled all the backend sent.
inline RootPosition serverPointer(TestDisplay &testDisplay, X11Connection &connection)
{
    connection.waitForServer();
    return pointerSeenFromOutside(testDisplay);
}

} // namespace quillfern::platform::x11::testing
