#pragma once

#include "control/SynthesizedEvent.h"
#include "platform/linux/xkb/KeystrokeFinder.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace quillfern::platform::xkb {

// A backend's keyboard, its keys numbered as xkbcommon numbers them. Held
// means held as far as the backend has pressed it.
class KeyPresser {
public:
    virtual ~KeyPresser() = default;

    virtual bool isKeyHeld(xkb_keycode_t keycode) const = 0;
    virtual bool pressKey(xkb_keycode_t keycode) = 0;
    virtual bool releaseKey(xkb_keycode_t keycode) = 0;
};

// Presses `keycode` with the modifiers that `flags` (control::EventFlags)
// asks for. A modifier nobody holds, on its left or its right key, is held
// for the press only: clients read modifiers when the key goes down, and the
// modifier state after the event is the one before it. False when a press or
// release failed; the others are still made.
bool pressWithFlags(KeyPresser &keys, xkb_keycode_t keycode, std::uint64_t flags);

// Presses and releases the keystroke's key with its modifiers held around
// it. A modifier already held stays as it is: pressing and releasing it again
// would let go of it. False when a press or release failed.
bool typeKeystroke(KeyPresser &keys, const Keystroke &keystroke);

// Presses the key of a key event with the modifiers of its flags, or lets go
// of it. False for a key the virtual-key table lacks, or when a press or
// release failed.
bool postKeyEvent(KeyPresser &keys, const control::KeyboardEvent &event);

// Types each character of `text` on the keystroke `finder` gives it on keys
// outside `excluded`, and leaves out a character the layout lacks. False
// when one was left out or a press or release failed.
bool typeText(KeyPresser &keys, KeystrokeFinder &finder, QStringView text, const KeycodeSet &excluded);

} // namespace quillfern::platform::xkb
