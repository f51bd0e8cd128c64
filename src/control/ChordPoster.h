#pragma once

#include "control/EventServices.h"
#include "control/KeyboardLayout.h"
#include "control/ShortcutProfile.h"

namespace quillfern::control {

// Presses a chord of the shortcut profile, resolving layout-dependent keys at
// the moment of pressing.
class ChordPoster {
public:
    ChordPoster(EventServices &events, KeyboardLayout &layout);

    // Posts nothing at all when the chord's key cannot be resolved.
    void post(const Chord &chord);

private:
    std::optional<std::uint16_t> resolve(const ChordKey &key);

    EventServices &m_events;
    KeyboardLayout &m_layout;
};

} // namespace quillfern::control
