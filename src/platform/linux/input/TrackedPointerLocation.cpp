#include "platform/linux/input/TrackedPointerLocation.h"

namespace quillfern::platform {

TrackedPointerLocation::TrackedPointerLocation(const PointerTracker &tracker)
    : m_tracker(tracker)
{
}

control::Point TrackedPointerLocation::cursorLocation()
{
    return m_tracker.trackedPosition();
}

} // namespace quillfern::platform
