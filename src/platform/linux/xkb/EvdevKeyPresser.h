#pragma once

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/KeyPresses.h"

#include <cstdint>

namespace quillfern::platform::xkb {

// The keyboard of a backend that numbers keys as the kernel does and builds
// its presses before sending them: a key pressed through the shared key
// logic is added to what is being built and counts as held from then on.
// Whether it reaches the desktop, the backend's sending tells, so presses
// and releases here always succeed.
class EvdevKeyPresser : public KeyPresser {
public:
    bool isKeyHeld(xkb_keycode_t keycode) const final { return isEvdevKeyHeld(evdevCode(keycode)); }
    bool pressKey(xkb_keycode_t keycode) final
    {
        addKey(evdevCode(keycode), true);
        return true;
    }
    bool releaseKey(xkb_keycode_t keycode) final
    {
        addKey(evdevCode(keycode), false);
        return true;
    }

protected:
    virtual bool isEvdevKeyHeld(std::uint16_t code) const = 0;
    virtual void addKey(std::uint16_t code, bool down) = 0;

private:
    // Keys come numbered as xkbcommon numbers them, always past the unused
    // low keycodes.
    static std::uint16_t evdevCode(xkb_keycode_t keycode)
    {
        return static_cast<std::uint16_t>(keycode - evdevKeycodeOffset);
    }
};

} // namespace quillfern::platform::xkb
