#pragma once

#include "platform/linux/xkb/KeymapSource.h"
#include "platform/linux/xkb/XkbHandles.h"

#include <cstdint>
#include <string_view>

namespace quillfern::platform::eis {

// The keymap that the compositor hands out with its EIS keyboard, in the
// modifier state it reports: what the desktop really makes of each key, so
// that text comes out as typed whatever layout the user chose. Until a
// keyboard comes with a keymap, and after it is gone, `fallback` (the best
// guess) stands in; it must outlive this object.
class CompositorKeymap final : public xkb::KeymapSource {
public:
    explicit CompositorKeymap(xkb::KeymapSource &fallback);

    // Compiles the compositor's keymap from its text; false when it does not
    // compile, and the keymap in use stays as it was.
    bool take(std::string_view text);
    void setKeyboardState(const xkb::KeyboardState &state);
    // The compositor's keyboard is gone: the fallback stands in again.
    void forget();
    // Whether the compositor's keymap is the one in use.
    bool isTheCompositors() const { return m_keymap != nullptr; }

    bool refresh() override;
    xkb_keymap *keymap() const override;
    xkb_state *state() const override;
    const xkb::KeyboardState &keyboardState() const override;
    std::uint64_t generation() const override;

private:
    xkb::KeymapSource &m_fallback;
    xkb::XkbContextHandle m_context;
    xkb::XkbKeymapHandle m_keymap;
    xkb::XkbStateHandle m_state;
    xkb::KeyboardState m_keyboardState;
    // Counts the changes between the compositor's keymaps and the fallback.
    std::uint64_t m_changes = 0;
};

} // namespace quillfern::platform::eis
