#pragma once

#include "control/SynthesizedEvent.h"

namespace quillfern::control {

// Injects input into the user's session, where device input enters, in the
// order posted.
class EventServices {
public:
    virtual ~EventServices() = default;

    // Returns false when this backend cannot create the event (a key it has no
    // code for, say), or when it is overloaded; nothing is posted then and
    // callers go on with their next step.
    virtual bool post(const SynthesizedEvent &event) = 0;

    // Drops whatever waits to be posted and lets go of every key and button
    // this backend holds down: nothing posted before reaches the desktop after
    // it, and nothing stays pressed. For when the phone that posted it is gone.
    virtual void releaseAll() = 0;

    // True once input was refused because the backend already had as much
    // waiting as its bound allows (see InputQueueBound); everything posted is
    // refused from then until releaseAll or until nothing waits any more.
    virtual bool isOverloaded() const = 0;
};

} // namespace quillfern::control
