#pragma once

#include "platform/linux/xkb/KeymapSource.h"

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstdint>

namespace quillfern::platform::uinput {

using EvdevKeySet = std::bitset<KEY_CNT>;

// Every key and button the virtual device declares: whatever the virtual key
// table can produce, the media keys and the mouse buttons. The kernel drops
// any other key that is written to the device.
const EvdevKeySet &deviceKeys();

// The keycodes, as xkbcommon numbers them, of keys outside deviceKeys(), for
// a keystroke search to keep away from.
xkb::KeycodeSet keycodesOffTheDevice();

} // namespace quillfern::platform::uinput
