#pragma once

#include "control/SynthesizedEvent.h"

#include <cstdint>
#include <optional>

namespace quillfern::platform {

struct EvdevMouseAction {
    // BTN_LEFT or BTN_RIGHT, as the kernel numbers buttons; 0 when the event
    // only moves the pointer.
    std::uint16_t button = 0;
    bool down = false;
};

// What a mouse event does once the pointer is at its position; nullopt for
// a number that names no mouse event.
std::optional<EvdevMouseAction> evdevMouseAction(control::MouseEventType type);

} // namespace quillfern::platform
