#include "platform/linux/xkb/DeviceKeys.h"

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/MediaKeys.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <array>

namespace quillfern::platform::xkb {

namespace {

// Declared as an ordinary three-button mouse declares them, though only the
// left and right buttons are ever pressed.
constexpr std::array<std::uint16_t, 3> mouseButtons{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};

EvdevKeySet collectDeviceKeys()
{
    EvdevKeySet keys;
    for (const VirtualKeyCode &key : virtualKeyCodes) {
        keys.set(key.evdevCode);
    }
    for (const MediaKeyCodes &media : mediaKeys) {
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

KeycodeSet keycodesOffTheDevice()
{
    KeycodeSet outside;
    outside.set();
    const EvdevKeySet &keys = deviceKeys();
    for (std::size_t code = 0; code + evdevKeycodeOffset < outside.size(); ++code) {
        if (keys.test(code)) {
            outside.reset(code + evdevKeycodeOffset);
        }
    }
    return outside;
}

} // namespace quillfern::platform::xkb
