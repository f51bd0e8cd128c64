#pragma once

#include "control/PhoneId.h"
#include "control/SynthesizedEvent.h"

namespace quillfern::control {

// Injects input into the user's session, where device input enters, in the
// order each phone posted it.
class EventServices {
public:
    virtual ~EventServices() = default;

    // Posts `event` on behalf of `phone`. Returns false when this backend
    // cannot create the event (a key it has no code for, say), or when that
    // phone's input is overloaded; nothing is posted then and callers go on
    // with their next step.
    virtual bool post(const SynthesizedEvent &event, PhoneId phone) = 0;
    // Input of the desktop's own making, which no phone's end drops.
    bool post(const SynthesizedEvent &event) { return post(event, noPhone); }

    // Drops whatever `phone` posted that waits to be posted, leaving every
    // other phone's input as it is, and lets go of every key and button this
    // backend holds down. For when that phone is gone: nothing it posted
    // reaches the desktop after it, and nothing stays pressed.
    virtual void endPhone(PhoneId phone) = 0;
    // Ends every phone at once, for when the application goes.
    virtual void releaseAll() = 0;

    // True once input of `phone` was refused because it already had as much
    // waiting as its bound allows (see InputQueueBound); everything it posts
    // is refused from then until its end or until nothing of it waits any
    // more. Another phone's input is not held back by it.
    virtual bool isOverloaded(PhoneId phone) const = 0;
    bool isOverloaded() const { return isOverloaded(noPhone); }
};

} // namespace quillfern::control
