#pragma once

#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdint>

namespace quillfern::platform::xkb {

// A set of keycodes as xkbcommon numbers them (an evdev code + 8). It ends
// where X keycodes end; keys beyond it are not set by any member.
using KeycodeSet = std::bitset<256>;

// The modifiers and effective group that keys are read in.
struct KeyboardState {
    xkb_mod_mask_t depressedMods = 0;
    xkb_mod_mask_t latchedMods = 0;
    xkb_mod_mask_t lockedMods = 0;
    xkb_layout_index_t group = 0;
};

// A keymap and the state of the keyboard it belongs to.
class KeymapSource {
public:
    virtual ~KeymapSource() = default;

    // Brings the keymap and the keyboard state in line with the keyboard, as
    // far as this source can follow it; false when there is no keymap to
    // read, and then the readings below must not be used.
    virtual bool refresh() = 0;

    virtual xkb_keymap *keymap() const = 0;
    // The keymap in the keyboard state below.
    virtual xkb_state *state() const = 0;
    virtual const KeyboardState &keyboardState() const = 0;
    // Changes whenever keymap() becomes another keymap.
    virtual std::uint64_t generation() const = 0;
};

} // namespace quillfern::platform::xkb
