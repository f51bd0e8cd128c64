#pragma once

#include "platform/linux/xkb/KeymapSource.h"

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstdint>

namespace quillfern::platform::xkb {

using EvdevKeySet = std::bitset<KEY_CNT>;

// Every key and button that an evdev road presses: whatever the virtual key
// table can produce, the media keys and the mouse buttons. A uinput device
// declares exactly these, and the kernel drops any other key written to it;
// the portal's roads keep to the same keys.
const EvdevKeySet &deviceKeys();

// The keycodes, as xkbcommon numbers them, of keys outside deviceKeys(), for
// a keystroke search to keep away from.
KeycodeSet keycodesOffTheDevice();

} // namespace quillfern::platform::xkb
