#pragma once

#include "control/PointerLocation.h"
#include "platform/linux/uinput/UInputEventServices.h"

namespace quillfern::platform::uinput {

// A Wayland desktop tells no program where the pointer is, so the live
// position stands in as the position the backend tracked, which must outlive
// this object. The dispatcher thus always finds the pointer where it left
// it: its own tracked position matches this one, so its rule of starting
// afresh from the live pointer when the two lie more than 40 points apart
// never applies, and a pointer the user moved by hand goes unnoticed. Moves
// still go on from wherever the pointer really is, since they are relative.
class UInputPointerLocation final : public control::PointerLocation {
public:
    explicit UInputPointerLocation(const UInputEventServices &events);

    control::Point cursorLocation() override;

private:
    const UInputEventServices &m_events;
};

} // namespace quillfern::platform::uinput
