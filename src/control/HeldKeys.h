#pragma once

#include "control/Clock.h"
#include "control/EventServices.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillfern::control {

// The keys a phone pressed and has not let go of yet: modifiers held for the
// next key or click, and keys held so that the desktop repeats them. A phone
// whose user went away, or whose page can no longer send the release, must
// not leave one down: every key goes up once `releaseAfter` has passed by
// `clock` without input, looked at every `tickInterval` while any is held.
class HeldKeys {
public:
    struct Timing {
        std::chrono::milliseconds tickInterval{1000};
        std::chrono::milliseconds releaseAfter{30000};
    };
    // Ten fingers' worth: a chord with every modifier and a held key fits,
    // while a phone cannot fill the desktop's keyboard state.
    static constexpr std::size_t mostHeld = 10;

    HeldKeys(EventServices &events, const Clock &clock, Timing timing);

    // Presses the key and keeps it down. A key already held is not pressed
    // again; one beyond `mostHeld`, or one the backend cannot press, is not
    // pressed at all.
    void press(std::uint16_t key);
    // Lets go of a key this phone holds; any other key is left as it is, so
    // that a phone never lets go of a key the user holds at the desktop.
    void release(std::uint16_t key);
    void releaseAll();
    // Input arrived: the held keys are still wanted.
    void noteInput();

    bool isHeld(std::uint16_t key) const;
    bool isEmpty() const { return m_keys.empty(); }

private:
    void releaseIfIdle();

    EventServices &m_events;
    const Clock &m_clock;
    const Timing m_timing;
    // In the order pressed; let go of the last first, as fingers would.
    std::vector<std::uint16_t> m_keys;
    Clock::TimePoint m_lastInput;
    QTimer m_idleCheck;
};

} // namespace quillfern::control
