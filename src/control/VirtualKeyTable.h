#pragma once

#include <cstdint>
#include <optional>

namespace quillfern::control {

// The one table from the protocol's virtual key codes to Linux evdev key codes
// (an X keycode is the evdev code + 8). Every backend translates through it.
std::optional<std::uint16_t> evdevCodeForVirtualKey(std::uint16_t virtualKey);

} // namespace quillfern::control
