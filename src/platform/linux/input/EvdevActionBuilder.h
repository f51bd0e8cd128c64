#pragma once

#include "control/Geometry.h"
#include "control/SynthesizedEvent.h"
#include "platform/linux/input/EvdevActionSink.h"
#include "platform/linux/xkb/DeviceKeys.h"
#include "platform/linux/xkb/EvdevKeyPresser.h"

#include <cstdint>

namespace quillfern::platform {

// Turns the phone's events into the key changes and pointer motion of a
// kernel-numbered keyboard and mouse, and keeps what they leave behind: the
// keys held and where the pointer is, as of everything built so far. What
// this builds goes to `sink`, which must outlive it; whether it reaches the
// desktop only the backend knows, so a backend that could not send an event
// restores what it took a snapshot of before building it.
//
// The pointer is moved relatively from the tracked position, which starts at
// the origin. A kernel device moves by whole points only, so with
// `Motion::wholePoints` positions are rounded and the tracked position stays
// on whole points, where a fraction left over would drift; the portal takes
// fractions as they come.
class EvdevActionBuilder final : public xkb::EvdevKeyPresser {
public:
    enum class Motion { wholePoints, fractions };

    struct Snapshot {
        xkb::EvdevKeySet heldKeys;
        control::Point position;
    };

    EvdevActionBuilder(EvdevActionSink &sink, Motion motion);

    // False when the event names nothing the sink can build, or the sink
    // refused its part; what was built of it stays built.
    bool build(const control::SynthesizedEvent &event);
    // Moves the pointer to `position`; false, with nothing built, when it is
    // not a number.
    bool moveTo(control::Point position);
    // Takes `held` as what is down and lets go of all of it, lowest code
    // first; nothing is held after.
    void releaseAll(const xkb::EvdevKeySet &held);

    Snapshot snapshot() const { return {m_heldKeys, m_position}; }
    void restore(const Snapshot &snapshot);

    const xkb::EvdevKeySet &heldKeys() const { return m_heldKeys; }
    // For a backend that learns of keys going up without it, as when its
    // device or session goes away.
    void setHeldKeys(const xkb::EvdevKeySet &held) { m_heldKeys = held; }
    control::Point position() const { return m_position; }
    // Takes back motion built that never reached the desktop, as that still
    // waiting when a phone leaves; every later move would miss by it.
    void forgetMotion(control::Point motion) { m_position = {m_position.x - motion.x, m_position.y - motion.y}; }

private:
    bool buildKeyboard(const control::KeyboardEvent &event);
    bool buildMouse(const control::MouseEvent &event);
    bool buildMediaKey(const control::MediaKeyEvent &event);

    bool isEvdevKeyHeld(std::uint16_t code) const override { return m_heldKeys.test(code); }
    void addKey(std::uint16_t code, bool down) override;

    EvdevActionSink &m_sink;
    Motion m_motion;
    xkb::EvdevKeySet m_heldKeys;
    control::Point m_position;
};

} // namespace quillfern::platform
