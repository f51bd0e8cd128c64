#pragma once

#include "platform/linux/x11/XkbHandles.h"
#include "platform/linux/xkb/KeymapSource.h"

#include <QByteArray>

#include <cstdint>

namespace quillfern::platform::x11 {

// An xkbcommon copy of the X server's core keyboard that follows layout
// switches. It listens for XKB keymap notifications on a connection of its
// own, so reading it never consumes events meant for anyone else.
class LiveKeymap final : public xkb::KeymapSource {
public:
    explicit LiveKeymap(const QByteArray &displayName);

    bool isValid() const { return m_keymap != nullptr && m_state != nullptr; }

    // Brings the keymap, modifiers and group in line with the server, at the
    // cost of one round trip; the keymap is fetched again only when the server
    // announced a change. False when the server cannot be read; the previous
    // keymap stays in use.
    bool refresh() override;

    xkb_keymap *keymap() const override { return m_keymap.get(); }
    // Holds the server's modifiers and group as of the last refresh.
    xkb_state *state() const override { return m_state.get(); }
    // The server's modifiers and effective group as XKB reports them.
    const xkb::KeyboardState &keyboardState() const override { return m_keyboardState; }
    // Changes whenever the keymap is fetched anew.
    std::uint64_t generation() const override { return m_generation; }

private:
    bool connect(const QByteArray &displayName);
    bool fetchKeymap();
    bool fetchKeyboardState();
    void applyKeyboardState();
    // Drains queued events; true when one of them announced a keymap change.
    bool keymapChangeAnnounced();

    XcbConnectionHandle m_connection;
    XkbContextHandle m_context;
    XkbKeymapHandle m_keymap;
    XkbStateHandle m_state;
    xkb::KeyboardState m_keyboardState;
    std::int32_t m_deviceId = -1;
    std::uint8_t m_xkbEventBase = 0;
    std::uint64_t m_generation = 0;
    bool m_keymapStale = false;
};

} // namespace quillfern::platform::x11
