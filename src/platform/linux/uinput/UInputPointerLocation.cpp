#include "platform/linux/uinput/UInputPointerLocation.h"

namespace quillfern::platform::uinput {

UInputPointerLocation::UInputPointerLocation(const UInputEventServices &events)
    : m_events(events)
{
}

control::Point UInputPointerLocation::cursorLocation()
{
    return m_events.trackedPosition();
}

} // namespace quillfern::platform::uinput
