/*
 * Finds the key and modifiers that type a keysym in the keymap's active group. A sorted index of
 * keysym and keycode pairs, with lists of Shift and level-three keys, is kept until the keymap's
 * generation or group changes. The index only tells that a keysym is somewhere on a key, so each
 * candidate is then tried on a scratch state with the keyboard's present modifiers. Nothing here
 * refreshes the KeymapSource: the caller does that first.
 */
#include "platform/linux/xkb/KeystrokeFinder.h"

#include "platform/linux/xkb/TextKeysyms.h"

#include <algorithm>

namespace quillfern::platform::xkb {

// xkb_state_update_mask and xkb_state_update_key report which parts of a
// state changed. The states here are scratch copies set whole before every
// read, so those reports are never needed.

KeystrokeFinder::KeystrokeFinder(const KeymapSource &keymap)
    : m_keymap(keymap)
{
}

// Modifiers are only ever added to those already active. If a held Shift turns the key for "a"
// into "A", no choice here takes Shift away, and "a" is found only if some key still types it.
std::optional<Keystroke> KeystrokeFinder::find(xkb_keysym_t keysym, Modifiers modifiers, const KeycodeSet &excluded)
{
    // This comes before keysOf, whose iterators point into m_index and would not survive a
    // rebuild.
    rebuildIfStale();
    const auto [first, last] = keysOf(keysym);
    if (first == last) {
        return std::nullopt;
    }

    const ModifierKey shift = firstUsable(m_shiftKeys, excluded);
    const ModifierKey levelThree = firstUsable(m_levelThreeKeys, excluded);
    // Fewest modifiers first: a character on the base level never needs Shift.
    const std::array<std::array<const ModifierKey *, 2>, 4> modifierChoices{{
        {nullptr, nullptr},
        {&shift, nullptr},
        {&levelThree, nullptr},
        {&shift, &levelThree},
    }};
    // The first choice adds nothing, so it alone is tried when modifiers are not allowed.
    const std::size_t choiceCount = modifiers == Modifiers::allowed ? modifierChoices.size() : 1;
    for (std::size_t choice = 0; choice < choiceCount; ++choice) {
        Keystroke keystroke;
        xkb_mod_mask_t mask = 0;
        bool available = true;
        for (const ModifierKey *modifier : modifierChoices[choice]) {
            if (modifier == nullptr) {
                continue;
            }
            available = available && modifier->keycode != XKB_KEYCODE_INVALID;
            keystroke.modifiers[keystroke.modifierCount++] = modifier->keycode;
            // If Shift sets 0x01 and the level-three key sets 0x80, the last choice tries the keys
            // with 0x81 added.
            mask |= modifier->mask;
        }
        if (!available) {
            continue;
        }
        // Entries are in keycode order, so the lowest keycode wins within a choice, but fewer
        // modifiers win overall: a keysym on key 20 with Shift and on key 30 without gives key 30.
        for (auto entry = first; entry != last; ++entry) {
            if (isUsable(entry->keycode, excluded) && typesKeysym(entry->keycode, keysym, mask)) {
                keystroke.keycode = entry->keycode;
                return keystroke;
            }
        }
    }
    return std::nullopt;
}

std::vector<CharacterKeystroke> KeystrokeFinder::findText(QStringView text, const KeycodeSet &excluded)
{
    std::vector<CharacterKeystroke> keystrokes;
    keystrokes.reserve(static_cast<std::size_t>(text.size()));
    forEachCharacter(text, [&](char32_t character) {
        if (const auto keysym = keysymForCharacter(character)) {
            keystrokes.push_back(CharacterKeystroke{character, *keysym, find(*keysym, Modifiers::allowed, excluded)});
        }
    });
    return keystrokes;
}

bool KeystrokeFinder::isUsable(xkb_keycode_t keycode, const KeycodeSet &excluded)
{
    // The size check comes first because test() throws past the end; keycodes from 256 up are
    // therefore never usable.
    return keycode < excluded.size() && !excluded.test(keycode);
}

void KeystrokeFinder::rebuildIfStale()
{
    const xkb_layout_index_t group = m_keymap.keyboardState().group;
    // Modifiers are not compared, because typesKeysym reads them afresh for each trial.
    if (m_scratch != nullptr && m_indexedGeneration == m_keymap.generation() && m_indexedGroup == group) {
        return;
    }
    m_index.clear();
    m_shiftKeys.clear();
    m_levelThreeKeys.clear();
    m_scratch.reset(xkb_state_new(m_keymap.keymap()));
    // The index is empty by now, so find returns before it needs the scratch state, and the next
    // call tries to build again.
    if (m_scratch == nullptr) {
        return;
    }
    m_indexedGeneration = m_keymap.generation();
    // Set before indexKeysyms, which reads it; the index in turn must be complete before
    // collectModifierKeys searches it.
    m_indexedGroup = group;
    indexKeysyms();
    // firstUsable takes the first match, so left Shift is preferred to right Shift.
    collectModifierKeys(XKB_KEY_Shift_L, m_shiftKeys);
    collectModifierKeys(XKB_KEY_Shift_R, m_shiftKeys);
    collectModifierKeys(XKB_KEY_ISO_Level3_Shift, m_levelThreeKeys);
}

void KeystrokeFinder::indexKeysyms()
{
    xkb_keymap *keymap = m_keymap.keymap();
    xkb_state_update_mask(m_scratch.get(), 0, 0, 0, 0, 0, m_indexedGroup);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(m_scratch.get(), keycode);
        if (layout == XKB_LAYOUT_INVALID) {
            continue;
        }
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t *keysyms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &keysyms);
            for (int i = 0; i < count; ++i) {
                m_index.push_back(IndexEntry{keysyms[i], keycode});
            }
        }
    }
    // keysOf searches by keysym, and std::unique drops only neighbours, so both rely on this
    // order. A key with the same keysym on two levels, as Space often has, then keeps one entry.
    std::sort(m_index.begin(), m_index.end(), [](const IndexEntry &left, const IndexEntry &right) {
        return left.keysym != right.keysym ? left.keysym < right.keysym : left.keycode < right.keycode;
    });
    m_index.erase(std::unique(m_index.begin(), m_index.end(),
                              [](const IndexEntry &left, const IndexEntry &right) {
                                  return left.keysym == right.keysym && left.keycode == right.keycode;
                              }),
                  m_index.end());
}

std::pair<KeystrokeFinder::IndexIterator, KeystrokeFinder::IndexIterator>
KeystrokeFinder::keysOf(xkb_keysym_t keysym) const
{
    // The comparison ignores keycodes, so the 0 is only a filler and the range covers every key
    // with this keysym.
    return std::equal_range(m_index.begin(), m_index.end(), IndexEntry{keysym, 0},
                            [](const IndexEntry &left, const IndexEntry &right) { return left.keysym < right.keysym; });
}

void KeystrokeFinder::collectModifierKeys(xkb_keysym_t keysym, std::vector<ModifierKey> &keys) const
{
    const auto [first, last] = keysOf(keysym);
    for (auto entry = first; entry != last; ++entry) {
        // What the key really does is whatever modifiers it sets when
        // pressed alone: read that from a state of its own.
        const XkbStateHandle probe(xkb_state_new(m_keymap.keymap()));
        if (probe == nullptr) {
            return;
        }
        xkb_state_update_key(probe.get(), entry->keycode, XKB_KEY_DOWN);
        const xkb_mod_mask_t mask = xkb_state_serialize_mods(probe.get(), XKB_STATE_MODS_DEPRESSED);
        // A key that sets no modifier by itself could not change what another key types, so it is
        // left out.
        if (mask != 0) {
            keys.push_back(ModifierKey{entry->keycode, mask});
        }
    }
}

KeystrokeFinder::ModifierKey KeystrokeFinder::firstUsable(const std::vector<ModifierKey> &keys,
                                                          const KeycodeSet &excluded)
{
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&excluded](const ModifierKey &key) { return isUsable(key.keycode, excluded); });
    return found == keys.end() ? ModifierKey{} : *found;
}

bool KeystrokeFinder::typesKeysym(xkb_keycode_t keycode, xkb_keysym_t keysym, xkb_mod_mask_t extraMods)
{
    const KeyboardState &state = m_keymap.keyboardState();
    // The group is already the effective one, so it goes in whole as the locked layout, with the
    // depressed and latched layouts at zero.
    xkb_state_update_mask(m_scratch.get(), state.depressedMods | extraMods, state.latchedMods, state.lockedMods, 0, 0,
                          state.group);
    // The capitalising lookup, as clients do it: with Caps Lock on, a
    // lowercase letter needs Shift.
    return xkb_state_key_get_one_sym(m_scratch.get(), keycode) == keysym;
}

} // namespace quillfern::platform::xkb
