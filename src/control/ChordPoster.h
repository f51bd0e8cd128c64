#pragma once

#include "control/EventServices.h"
#include "control/HeldKeys.h"
#include "control/KeyboardLayout.h"
#include "control/ShortcutProfile.h"

namespace quillfern::control {

// Presses a chord of the shortcut profile, resolving layout-dependent keys at
// the moment of pressing. A modifier of the chord that the phone holds in
// `heldKeys`, which must outlive this object, stays as it is: pressing and
// releasing it again would let go of it.
class ChordPoster {
public:
    ChordPoster(EventServices &events, KeyboardLayout &layout, const HeldKeys &heldKeys);

    // Posts nothing at all when the chord's key cannot be resolved.
    void post(const Chord &chord);

private:
    std::optional<std::uint16_t> resolve(const ChordKey &key);

    EventServices &m_events;
    KeyboardLayout &m_layout;
    const HeldKeys &m_heldKeys;
};

} // namespace quillfern::control
