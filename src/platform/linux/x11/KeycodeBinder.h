#pragma once

#include "platform/linux/x11/X11Connection.h"

#include <xkbcommon/xkbcommon.h>

#include <span>

namespace quillfern::platform::x11 {

// Gives spare keycodes the keysyms a batch of text needs, in the keyboard
// mapping every client decodes key presses with. A server may refuse, and
// the text must then stop rather than be counted as typed.
class KeycodeBinder {
public:
    struct Binding {
        xkb_keycode_t keycode;
        xkb_keysym_t keysym;
    };

    virtual ~KeycodeBinder() = default;
    // Binds each keysym to its keycode and waits for the answer, so that the
    // bindings are in place before the first key of the batch goes down;
    // false when any of them was refused.
    virtual bool bind(std::span<const Binding> bindings) = 0;
};

// Binds through the keyboard mapping of the server `connection` talks to.
class ServerKeycodeBinder final : public KeycodeBinder {
public:
    explicit ServerKeycodeBinder(X11Connection &connection)
        : m_connection(connection)
    {
    }

    bool bind(std::span<const Binding> bindings) override;

private:
    X11Connection &m_connection;
};

} // namespace quillfern::platform::x11
