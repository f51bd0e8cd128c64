#pragma once

#include "control/SynthesizedEvent.h"

#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillfern::platform::xkb {

// How the desktop knows a media key of the protocol: the XF86 keysym that X
// clients read, and the code a kernel keyboard reports.
struct MediaKeyCodes {
    control::MediaKey key;
    xkb_keysym_t keysym;
    std::uint16_t evdevCode;
};

namespace detail {

// The one place the media keys are named: a switch without a default, whose
// missing case is an error, so that the compiler names any media key of the
// protocol that is left out.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr std::optional<MediaKeyCodes> mediaKeyCodes(control::MediaKey key)
{
    switch (key) {
    case control::MediaKey::soundUp:
        return MediaKeyCodes{key, XKB_KEY_XF86AudioRaiseVolume, KEY_VOLUMEUP};
    case control::MediaKey::soundDown:
        return MediaKeyCodes{key, XKB_KEY_XF86AudioLowerVolume, KEY_VOLUMEDOWN};
    case control::MediaKey::brightnessUp:
        return MediaKeyCodes{key, XKB_KEY_XF86MonBrightnessUp, KEY_BRIGHTNESSUP};
    case control::MediaKey::brightnessDown:
        return MediaKeyCodes{key, XKB_KEY_XF86MonBrightnessDown, KEY_BRIGHTNESSDOWN};
    case control::MediaKey::play:
        return MediaKeyCodes{key, XKB_KEY_XF86AudioPlay, KEY_PLAYPAUSE};
    case control::MediaKey::next:
        return MediaKeyCodes{key, XKB_KEY_XF86AudioNext, KEY_NEXTSONG};
    case control::MediaKey::previous:
        return MediaKeyCodes{key, XKB_KEY_XF86AudioPrev, KEY_PREVIOUSSONG};
    }
    // A number that names no media key.
    return std::nullopt;
}
#pragma GCC diagnostic pop

using MediaKeyNumber = std::underlying_type_t<control::MediaKey>;
constexpr unsigned mediaKeyNumbers = std::numeric_limits<MediaKeyNumber>::max() + 1U;

constexpr std::size_t mediaKeyCount()
{
    std::size_t count = 0;
    for (unsigned number = 0; number < mediaKeyNumbers; ++number) {
        count += mediaKeyCodes(static_cast<control::MediaKey>(number)) ? 1 : 0;
    }
    return count;
}

} // namespace detail

// Every media key of the protocol, in the order of its numbers.
inline constexpr std::array<MediaKeyCodes, detail::mediaKeyCount()> mediaKeys = [] {
    std::array<MediaKeyCodes, detail::mediaKeyCount()> rows{};
    std::size_t row = 0;
    for (unsigned number = 0; number < detail::mediaKeyNumbers; ++number) {
        if (const auto codes = detail::mediaKeyCodes(static_cast<control::MediaKey>(number))) {
            rows[row++] = *codes;
        }
    }
    return rows;
}();

// Where the key's row is in mediaKeys; nullopt for a number that names no
// media key.
constexpr std::optional<std::size_t> mediaKeyIndex(control::MediaKey key)
{
    for (std::size_t row = 0; row < mediaKeys.size(); ++row) {
        if (mediaKeys[row].key == key) {
            return row;
        }
    }
    return std::nullopt;
}

} // namespace quillfern::platform::xkb
