#pragma once

#include "platform/linux/xkb/KeymapSource.h"
#include "platform/linux/xkb/XkbHandles.h"
#include "platform/linux/xkb/XkbRuleNames.h"

namespace quillfern::platform::xkb {

// A keymap compiled from rule names, read with no modifier held in its
// first layout. A Wayland compositor tells neither its keymap nor the active
// layout to other programs, so this is the best guess at what the desktop
// makes of the keys: the same names it compiles its own keymap from, in the
// layout it starts in.
class CompiledKeymap final : public KeymapSource {
public:
    explicit CompiledKeymap(const XkbRuleNames &names);

    // Whether the names compiled into a keymap at all.
    bool isValid() const { return m_keymap != nullptr && m_state != nullptr; }

    // Nothing to follow: the keymap is ready once it compiled.
    bool refresh() override { return isValid(); }

    xkb_keymap *keymap() const override { return m_keymap.get(); }
    // Null when the keymap is not valid.
    xkb_state *state() const override { return m_state.get(); }
    const KeyboardState &keyboardState() const override { return m_keyboardState; }
    // The keymap never changes.
    std::uint64_t generation() const override { return 1; }

private:
    XkbContextHandle m_context;
    XkbKeymapHandle m_keymap;
    XkbStateHandle m_state;
    KeyboardState m_keyboardState;
};

} // namespace quillfern::platform::xkb
