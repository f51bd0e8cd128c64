#include "platform/linux/uinput/XkbKeymapLayout.h"

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/VirtualKeyTable.h"
#include "platform/linux/xkb/KeyText.h"

namespace quillfern::platform::uinput {

XkbKeymapLayout::XkbKeymapLayout(const CompiledKeymap &keymap)
    : m_keymap(keymap)
{
}

QString XkbKeymapLayout::textForKey(std::uint16_t virtualKey)
{
    const auto evdev = xkb::evdevCodeForVirtualKey(virtualKey);
    if (!evdev || !m_keymap.isValid()) {
        return {};
    }
    return xkb::baseLevelText(m_keymap.state(), *evdev + xkb::evdevKeycodeOffset);
}

} // namespace quillfern::platform::uinput
