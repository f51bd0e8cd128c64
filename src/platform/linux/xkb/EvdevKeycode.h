#pragma once

#include <xkbcommon/xkbcommon.h>

namespace quillfern::platform::xkb {

// X and XKB number every key by its kernel (evdev) code plus 8: the X
// protocol keeps keycodes below 8 unused.
constexpr xkb_keycode_t evdevKeycodeOffset = 8;

} // namespace quillfern::platform::xkb
