#pragma once

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/xkb/KeyPresses.h"
#include "platform/linux/xkb/KeymapSource.h"

#include <bitset>
#include <optional>

namespace quillfern::platform::x11 {

// Key, button and pointer input made through XTEST, in device pixels of the
// root window. It remembers what it holds down so that a dropped link never
// leaves a key or button stuck.
class XTestDevice final : public xkb::KeyPresser {
public:
    using KeySet = xkb::KeycodeSet;

    struct Position {
        int x;
        int y;
        friend bool operator==(const Position &, const Position &) = default;
    };

    explicit XTestDevice(X11Connection &connection);

    // Positions must fit 16 bits, as the protocol has them.
    bool moveTo(int x, int y);
    // Skips the motion when the last one posted went to the same place; the
    // pointer is not asked, which would cost a round trip per click.
    bool moveToUnlessThere(int x, int y);

    bool pressKey(xkb_keycode_t keycode) override;
    bool releaseKey(xkb_keycode_t keycode) override;
    bool isKeyHeld(xkb_keycode_t keycode) const override
    {
        return keycode < m_heldKeys.size() && m_heldKeys.test(keycode);
    }
    const KeySet &heldKeys() const { return m_heldKeys; }

    bool pressButton(unsigned button);
    bool releaseButton(unsigned button);

    // Releases every key and button this device holds down.
    void releaseAll();

    // Sends the buffered input to the server.
    void flush() { m_connection.flush(); }

    // Where the last motion this device posted put the pointer, in device
    // pixels; empty before the first.
    const std::optional<Position> &lastPosition() const { return m_lastPosition; }

private:
    bool postKey(unsigned keycode, bool down);
    bool postButton(unsigned button, bool down);

    X11Connection &m_connection;
    KeySet m_heldKeys;
    std::bitset<256> m_heldButtons;
    std::optional<Position> m_lastPosition;
};

} // namespace quillfern::platform::x11
