#pragma once

#include "control/SynthesizedEvent.h"

#include <cstdint>

namespace quillfern::platform {

// Where a backend that numbers keys as the kernel does builds what goes out:
// frames for a kernel device, calls for the desktop's portal. What the
// builder passes on is already decided; the sink only writes it down in its
// own form. Scrolling and text differ too much between the two to share,
// so each sink builds them itself.
class EvdevActionSink {
public:
    virtual ~EvdevActionSink() = default;

    // Whether the desktop takes keys, or pointer motion and buttons, at all;
    // an event for what it does not take is refused before anything is built.
    virtual bool hasKeyboard() const = 0;
    virtual bool hasPointer() const = 0;

    // A key or button going down or up. A release comes only for what is
    // held.
    virtual void addKey(std::uint16_t code, bool down) = 0;
    // Pointer motion by this much, never none.
    virtual void addMotion(double dx, double dy) = 0;
    // False when the event could not be built.
    virtual bool addScroll(const control::ScrollWheelEvent &event) = 0;
    virtual bool addText(const control::TextEvent &event) = 0;
};

} // namespace quillfern::platform
