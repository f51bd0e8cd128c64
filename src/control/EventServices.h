#pragma once

#include "control/SynthesizedEvent.h"

namespace quillfern::control {

// Injects input into the user's session, where device input enters, in the
// order posted.
class EventServices {
public:
    virtual ~EventServices() = default;

    // Returns false when this backend cannot create the event (a key it has no
    // code for, say); nothing is posted then and callers go on with their next
    // step.
    virtual bool post(const SynthesizedEvent &event) = 0;
};

} // namespace quillfern::control
