#pragma once

#include <xkbcommon/xkbcommon.h>

namespace quillfern::platform::xkb {

// X and XKB number every key by its kernel (evdev) code plus 8: the X
// protocol keeps keycodes below 8 unused.
constexpr xkb_keycode_t evdevKeycodeOffset = 8;

// The X protocol carries a keycode in one byte; xkbcommon has no such limit.
constexpr xkb_keycode_t highestXKeycode = 255;

} // namespace quillfern::platform::xkb
