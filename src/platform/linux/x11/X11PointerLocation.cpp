#include "platform/linux/x11/X11PointerLocation.h"

#include <X11/Xlib.h>

namespace quillfern::platform::x11 {

X11PointerLocation::X11PointerLocation(X11Connection &connection)
    : m_connection(connection)
{
}

control::Point X11PointerLocation::cursorLocation()
{
    if (!m_connection.isOpen()) {
        return {};
    }
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    // False only means the pointer is on another screen of a multi-screen
    // display; its root coordinates are still where it is.
    XQueryPointer(m_connection.display(), DefaultRootWindow(m_connection.display()), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &buttons);
    m_connection.discardQueuedEvents();
    const double scale = m_connection.scaleFactor();
    return control::Point{rootX / scale, rootY / scale};
}

} // namespace quillfern::platform::x11
