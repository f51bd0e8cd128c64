#include "platform/linux/x11/KeycodeBinder.h"

#include <X11/Xlib.h>

namespace quillfern::platform::x11 {

bool ServerKeycodeBinder::bind(std::span<const Binding> bindings)
{
    // The connection counts the failures of every request on it, and the
    // error log told of those before these: a refused pointer query must not
    // read as a refused binding.
    m_connection.requestsSucceeded();
    for (const Binding &binding : bindings) {
        // The same keysym on both levels, so a held Shift does not change it.
        KeySym keysyms[] = {binding.keysym, binding.keysym};
        XChangeKeyboardMapping(m_connection.display(), static_cast<int>(binding.keycode), 2, keysyms, 1);
    }
    return m_connection.requestsSucceeded();
}

} // namespace quillfern::platform::x11
