#pragma once

#include "control/Geometry.h"
#include "control/PointerLocation.h"

namespace quillfern::platform {

// A backend that moves the pointer by relative motion, and so knows only
// where it put the pointer.
class PointerTracker {
public:
    virtual ~PointerTracker() = default;
    virtual control::Point trackedPosition() const = 0;
};

// A Wayland desktop tells no program where the pointer is, so the live
// position stands in as the position the backend tracked, which must outlive
// this object. The dispatcher thus always finds the pointer where it left
// it: its own tracked position matches this one, so its rule of starting
// afresh from the live pointer when the two lie more than 40 points apart
// never applies, and a pointer the user moved by hand goes unnoticed. Moves
// still go on from wherever the pointer really is, since they are relative.
class TrackedPointerLocation final : public control::PointerLocation {
public:
    explicit TrackedPointerLocation(const PointerTracker &tracker);

    control::Point cursorLocation() override;

private:
    const PointerTracker &m_tracker;
};

} // namespace quillfern::platform
