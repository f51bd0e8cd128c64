#include "platform/linux/xkb/KeymapLayout.h"

#include "control/KeyCodeLookup.h"
#include "platform/linux/xkb/VirtualKeyTable.h"

#include <array>

namespace quillfern::platform::xkb {

namespace {

// Six bytes hold any UTF-8 sequence xkbcommon writes, plus the terminator.
constexpr std::size_t utf8BufferSize = 8;

// The text `keycode` types with no modifier held, in the group `state` is in;
// empty when it types nothing (a dead key, a modifier) or has no keysym there.
QString baseLevelText(xkb_state *state, xkb_keycode_t keycode)
{
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
    if (layout == XKB_LAYOUT_INVALID) {
        return {};
    }
    const xkb_keysym_t *keysyms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(xkb_state_get_keymap(state), keycode, layout, 0, &keysyms);
    QString text;
    for (int i = 0; i < count; ++i) {
        std::array<char, utf8BufferSize> utf8{};
        // The size includes the terminator; zero means the keysym types
        // nothing.
        const int size = xkb_keysym_to_utf8(keysyms[i], utf8.data(), utf8.size());
        if (size > 1) {
            text += QString::fromUtf8(utf8.data(), size - 1);
        }
    }
    return text;
}

} // namespace

KeymapLayout::KeymapLayout(KeymapSource &keymap)
    : m_keymap(keymap)
{
}

QString KeymapLayout::textForKey(std::uint16_t virtualKey)
{
    if (!m_keymap.refresh()) {
        return {};
    }
    return refreshedText(virtualKey);
}

std::optional<std::uint16_t> KeymapLayout::keyCodeForCharacter(const QString &character)
{
    if (!m_keymap.refresh()) {
        return std::nullopt;
    }
    return control::lowestKeyCodeTyping(character, [this](std::uint16_t key) { return refreshedText(key); });
}

QString KeymapLayout::refreshedText(std::uint16_t virtualKey) const
{
    const auto keycode = keycodeForVirtualKey(virtualKey);
    if (!keycode) {
        return {};
    }
    // A key beyond the keymap's range, such as Fn beyond the X keycodes,
    // has no layout there and so types nothing.
    return baseLevelText(m_keymap.state(), *keycode);
}

} // namespace quillfern::platform::xkb
