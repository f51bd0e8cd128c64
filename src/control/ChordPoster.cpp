#include "control/ChordPoster.h"

#include "control/VirtualKey.h"

namespace quillfern::control {

ChordPoster::ChordPoster(EventServices &events, KeyboardLayout &layout, const HeldKeys &heldKeys)
    : m_events(events)
    , m_layout(layout)
    , m_heldKeys(heldKeys)
{
}

void ChordPoster::post(const Chord &chord)
{
    const std::optional<std::uint16_t> key = resolve(chord.key);
    if (!key) {
        return;
    }
    // What the phone holds does not change while the chord is posted.
    for (std::uint16_t modifier : chord.modifiers) {
        if (!m_heldKeys.isHeld(modifier)) {
            m_events.post(KeyboardEvent{modifier, true, EventFlags::none});
        }
    }
    m_events.post(KeyboardEvent{*key, true, chord.flags});
    m_events.post(KeyboardEvent{*key, false, chord.flags});
    for (auto modifier = chord.modifiers.rbegin(); modifier != chord.modifiers.rend(); ++modifier) {
        if (!m_heldKeys.isHeld(*modifier)) {
            m_events.post(KeyboardEvent{*modifier, false, EventFlags::none});
        }
    }
}

std::optional<std::uint16_t> ChordPoster::resolve(const ChordKey &key)
{
    if (key.virtualKey) {
        return key.virtualKey;
    }
    if (const std::optional<std::uint16_t> typed = m_layout.keyCodeForCharacter(key.character)) {
        return typed;
    }
    return key.fallbackVirtualKey;
}

} // namespace quillfern::control
