#pragma once

#include "platform/linux/xkb/KeymapSource.h"

#include <linux/input-event-codes.h>

#include <bitset>
#include <cstdint>

namespace quillfern::platform::xkb {

using EvdevKeySet = std::bitset<KEY_CNT>;

// Every key and button that an evdev road presses: whatever the virtual key
// table can produce, the media keys and the mouse buttons. A uinput device
// declares exactly these, and the kernel drops any other key written to it;
// the portal's roads keep to the same keys.
const EvdevKeySet &deviceKeys();

// The keycodes, as xkbcommon numbers them, of keys outside deviceKeys(), for
// a keystroke search to keep away from.
KeycodeSet keycodesOffTheDevice();

// Which keys input still waiting lets go of before it presses them again,
// its changes noted oldest first. A backend letting go of what a leaving
// phone held keeps those down: they belong to a keystroke under way, such as
// the Shift of another phone's capital whose letter has not gone down yet.
class KeysReleasedNext {
public:
    void note(std::uint16_t code, bool down)
    {
        if (!m_changed.test(code)) {
            m_changed.set(code);
            m_releasedNext.set(code, !down);
        }
    }
    const EvdevKeySet &keys() const { return m_releasedNext; }

private:
    EvdevKeySet m_changed;
    EvdevKeySet m_releasedNext;
};

} // namespace quillfern::platform::xkb
