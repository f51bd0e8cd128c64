#include "platform/linux/xkb/KeyText.h"

#include <array>

namespace quillfern::platform::xkb {

namespace {

// Six bytes hold any UTF-8 sequence xkbcommon writes, plus the terminator.
constexpr std::size_t utf8BufferSize = 8;

} // namespace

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

} // namespace quillfern::platform::xkb
