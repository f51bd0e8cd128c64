#include "platform/linux/input/EvdevMouseAction.h"

#include <linux/input-event-codes.h>

namespace quillfern::platform {

std::optional<EvdevMouseAction> evdevMouseAction(control::MouseEventType type)
{
    switch (type) {
    case control::MouseEventType::leftMouseDown:
        return EvdevMouseAction{BTN_LEFT, true};
    case control::MouseEventType::leftMouseUp:
        return EvdevMouseAction{BTN_LEFT, false};
    case control::MouseEventType::rightMouseDown:
        return EvdevMouseAction{BTN_RIGHT, true};
    case control::MouseEventType::rightMouseUp:
        return EvdevMouseAction{BTN_RIGHT, false};
    case control::MouseEventType::mouseMoved:
    case control::MouseEventType::leftMouseDragged:
        return EvdevMouseAction{};
    }
    return std::nullopt;
}

} // namespace quillfern::platform
