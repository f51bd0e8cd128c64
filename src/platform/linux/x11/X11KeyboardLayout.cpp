#include "platform/linux/x11/X11KeyboardLayout.h"

#include "control/VirtualKeyTable.h"

#include <array>

namespace quillfern::platform::x11 {

namespace {

constexpr xkb_keycode_t evdevToXKeycodeOffset = 8;

// Six bytes hold any UTF-8 sequence xkbcommon writes, plus the terminator.
constexpr std::size_t utf8BufferSize = 8;

} // namespace

X11KeyboardLayout::X11KeyboardLayout(const QByteArray &displayName)
    : m_keymap(displayName)
{
}

QString X11KeyboardLayout::textForKey(std::uint16_t virtualKey)
{
    const auto evdev = control::evdevCodeForVirtualKey(virtualKey);
    if (!evdev || !m_keymap.refresh()) {
        return {};
    }
    const xkb_keycode_t keycode = *evdev + evdevToXKeycodeOffset;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(m_keymap.state(), keycode);
    if (layout == XKB_LAYOUT_INVALID) {
        return {};
    }
    const xkb_keysym_t *keysyms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap.keymap(), keycode, layout, 0, &keysyms);
    QString text;
    for (int i = 0; i < count; ++i) {
        std::array<char, utf8BufferSize> utf8{};
        // The size includes the terminator; zero means the keysym types
        // nothing (a dead key, a modifier).
        const int size = xkb_keysym_to_utf8(keysyms[i], utf8.data(), utf8.size());
        if (size > 1) {
            text += QString::fromUtf8(utf8.data(), size - 1);
        }
    }
    return text;
}

} // namespace quillfern::platform::x11
