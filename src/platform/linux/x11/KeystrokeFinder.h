#pragma once

#include "platform/linux/x11/LiveKeymap.h"
#include "platform/linux/x11/XTestDevice.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern::platform::x11 {

// A key to press and the modifier keys to hold around it.
struct Keystroke {
    xkb_keycode_t keycode = 0;
    std::array<xkb_keycode_t, 2> modifiers{};
    std::size_t modifierCount = 0;
};

// Finds how the current layout types a keysym: which key, in the active group,
// and whether Shift or the third-level shift (AltGr) must be held, given the
// modifiers and locks (Caps Lock, Num Lock) that are on at the server.
class KeystrokeFinder {
public:
    enum class Modifiers : std::uint8_t { allowed, forbidden };

    explicit KeystrokeFinder(LiveKeymap &keymap);

    // The cheapest keystroke that makes a client see `keysym`, never on a key
    // of `excluded`; nullopt when the layout lacks it. Reads the keymap as of
    // its last refresh.
    std::optional<Keystroke> find(xkb_keysym_t keysym, Modifiers modifiers, const XTestDevice::KeySet &excluded);

private:
    struct IndexEntry {
        xkb_keysym_t keysym;
        xkb_keycode_t keycode;
    };
    struct ModifierKey {
        xkb_keycode_t keycode = XKB_KEYCODE_INVALID;
        xkb_mod_mask_t mask = 0;
    };

    using IndexIterator = std::vector<IndexEntry>::const_iterator;

    void rebuildIfStale();
    // The keys that carry keysym somewhere in the active group.
    std::pair<IndexIterator, IndexIterator> keysOf(xkb_keysym_t keysym) const;
    void indexKeysyms();
    ModifierKey findModifierKey(xkb_keysym_t keysym) const;
    bool typesKeysym(xkb_keycode_t keycode, xkb_keysym_t keysym, xkb_mod_mask_t extraMods);

    LiveKeymap &m_keymap;
    XkbStateHandle m_scratch;
    std::vector<IndexEntry> m_index;
    ModifierKey m_shift;
    ModifierKey m_levelThree;
    std::uint64_t m_indexedGeneration = 0;
    xkb_layout_index_t m_indexedGroup = XKB_LAYOUT_INVALID;
};

} // namespace quillfern::platform::x11
