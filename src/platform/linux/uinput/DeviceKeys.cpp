#include "platform/linux/uinput/DeviceKeys.h"

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/MediaKeys.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <array>

namespace quillfern::platform::uinput {

namespace {

// Declared as an ordinary three-button mouse declares them, though only the
// left and right buttons are ever pressed.
constexpr std::array<std::uint16_t, 3> mouseButtons{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};

EvdevKeySet collectDeviceKeys()
{
    EvdevKeySet keys;
    for (const xkb::VirtualKeyCode &key : xkb::virtualKeyCodes) {
        keys.set(key.evdevCode);
    }
    for (const xkb::MediaKeyCodes &media : xkb::mediaKeys) {
        keys.set(media.evdevCode);
    }
    for (std::uint16_t button : mouseButtons) {
        keys.set(button);
    }
    return keys;
}

} // namespace

const EvdevKeySet &deviceKeys()
{
    static const EvdevKeySet keys = collectDeviceKeys();
    return keys;
}

xkb::KeycodeSet keycodesOffTheDevice()
{
    xkb::KeycodeSet outside;
    outside.set();
    const EvdevKeySet &keys = deviceKeys();
    for (std::size_t code = 0; code + xkb::evdevKeycodeOffset < outside.size(); ++code) {
        if (keys.test(code)) {
            outside.reset(code + xkb::evdevKeycodeOffset);
        }
    }
    return outside;
}

} // namespace quillfern::platform::uinput
