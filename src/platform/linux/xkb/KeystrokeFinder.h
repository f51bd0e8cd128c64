#pragma once

#include "platform/linux/xkb/KeymapSource.h"
#include "platform/linux/xkb/XkbHandles.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern::platform::xkb {

// A key to press and the modifier keys to hold around it, as xkbcommon
// numbers keys.
struct Keystroke {
    xkb_keycode_t keycode = 0;
    std::array<xkb_keycode_t, 2> modifiers{};
    std::size_t modifierCount = 0;
};

// One character of a text, and how the keymap types it.
struct CharacterKeystroke {
    char32_t character;
    xkb_keysym_t keysym;
    // Nullopt when the layout lacks the keysym.
    std::optional<Keystroke> keystroke;
};

// Finds how a keymap types a keysym: which key, in the active group, and
// whether Shift or the third-level shift (AltGr) must be held, given the
// modifiers and locks (Caps Lock, Num Lock) of the keyboard state.
class KeystrokeFinder {
public:
    enum class Modifiers : std::uint8_t { allowed, forbidden };

    explicit KeystrokeFinder(const KeymapSource &keymap);

    // The cheapest keystroke that makes a client see `keysym`, on keys that
    // are all outside `excluded` and within its range; nullopt when the
    // layout lacks it. Reads the keymap and state as they are now.
    std::optional<Keystroke> find(xkb_keysym_t keysym, Modifiers modifiers, const KeycodeSet &excluded);
    // Every character of `text` that stands for a keysym (see
    // keysymForCharacter), in order, with the keystroke find() gives it with
    // modifiers allowed.
    std::vector<CharacterKeystroke> findText(QStringView text, const KeycodeSet &excluded);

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

    static bool isUsable(xkb_keycode_t keycode, const KeycodeSet &excluded);

    void rebuildIfStale();
    // The keys that carry keysym somewhere in the active group.
    std::pair<IndexIterator, IndexIterator> keysOf(xkb_keysym_t keysym) const;
    void indexKeysyms();
    // Adds every key that sets a modifier with `keysym`, in keycode order.
    void collectModifierKeys(xkb_keysym_t keysym, std::vector<ModifierKey> &keys) const;
    static ModifierKey firstUsable(const std::vector<ModifierKey> &keys, const KeycodeSet &excluded);
    bool typesKeysym(xkb_keycode_t keycode, xkb_keysym_t keysym, xkb_mod_mask_t extraMods);

    const KeymapSource &m_keymap;
    XkbStateHandle m_scratch;
    std::vector<IndexEntry> m_index;
    // Left Shift keys before right ones.
    std::vector<ModifierKey> m_shiftKeys;
    std::vector<ModifierKey> m_levelThreeKeys;
    std::uint64_t m_indexedGeneration = 0;
    xkb_layout_index_t m_indexedGroup = XKB_LAYOUT_INVALID;
};

} // namespace quillfern::platform::xkb
