#include "platform/linux/uinput/DeviceKeys.h"

#include "platform/linux/xkb/VirtualKeyTable.h"

#include <algorithm>
#include <array>

namespace quillfern::platform::uinput {

namespace {

struct MediaKeyCode {
    control::MediaKey key;
    std::uint16_t evdevCode;
};
constexpr std::array<MediaKeyCode, 7> mediaKeyCodes{{
    {control::MediaKey::soundUp, KEY_VOLUMEUP},
    {control::MediaKey::soundDown, KEY_VOLUMEDOWN},
    {control::MediaKey::brightnessUp, KEY_BRIGHTNESSUP},
    {control::MediaKey::brightnessDown, KEY_BRIGHTNESSDOWN},
    {control::MediaKey::play, KEY_PLAYPAUSE},
    {control::MediaKey::next, KEY_NEXTSONG},
    {control::MediaKey::previous, KEY_PREVIOUSSONG},
}};

// Declared as an ordinary three-button mouse declares them, though only the
// left and right buttons are ever pressed.
constexpr std::array<std::uint16_t, 3> mouseButtons{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};

EvdevKeySet collectDeviceKeys()
{
    EvdevKeySet keys;
    for (const xkb::VirtualKeyCode &key : xkb::virtualKeyCodes) {
        keys.set(key.evdevCode);
    }
    for (const MediaKeyCode &media : mediaKeyCodes) {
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

std::optional<std::uint16_t> evdevCodeForMediaKey(control::MediaKey key)
{
    const auto found = std::find_if(mediaKeyCodes.begin(), mediaKeyCodes.end(),
                                    [key](const MediaKeyCode &entry) { return entry.key == key; });
    if (found == mediaKeyCodes.end()) {
        return std::nullopt;
    }
    return found->evdevCode;
}

} // namespace quillfern::platform::uinput
