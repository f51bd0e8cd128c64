/*
 * Finds the text a virtual key types without modifiers, refreshing the keymap before each read of
 * its state.
 */
#include "platform/linux/x11/X11KeyboardLayout.h"

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/VirtualKeyTable.h"
#include "platform/linux/xkb/KeyText.h"

namespace quillfern::platform::x11 {

X11KeyboardLayout::X11KeyboardLayout(const QByteArray &displayName)
    : m_keymap(displayName)
{
}

QString X11KeyboardLayout::textForKey(std::uint16_t virtualKey)
{
    const auto evdev = xkb::evdevCodeForVirtualKey(virtualKey);
    if (!evdev || !m_keymap.refresh()) {
        return {};
    }
    // XKB keycodes sit 8 above evdev codes, so evdev 30 is looked up as 38.
    return xkb::baseLevelText(m_keymap.state(), *evdev + xkb::evdevKeycodeOffset);
}

} // namespace quillfern::platform::x11
