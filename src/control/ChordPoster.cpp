#include "control/ChordPoster.h"

#include "control/VirtualKey.h"

namespace quillfern::control {

ChordPoster::ChordPoster(EventServices &events, KeyboardLayout &layout)
    : m_events(events)
    , m_layout(layout)
{
}

void ChordPoster::post(const Chord &chord)
{
    const std::optional<std::uint16_t> key = resolve(chord.key);
    if (!key) {
        return;
    }
    for (std::uint16_t modifier : chord.modifiers) {
        m_events.post(KeyboardEvent{modifier, true, EventFlags::none});
    }
    m_events.post(KeyboardEvent{*key, true, chord.flags});
    m_events.post(KeyboardEvent{*key, false, chord.flags});
    for (auto modifier = chord.modifiers.rbegin(); modifier != chord.modifiers.rend(); ++modifier) {
        m_events.post(KeyboardEvent{*modifier, false, EventFlags::none});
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
