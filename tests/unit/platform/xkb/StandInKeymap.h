#pragma once

#include "platform/linux/xkb/KeymapSource.h"
#include "platform/linux/xkb/XkbHandles.h"

#include <optional>
#include <string>

namespace quillfern::platform::xkb::testing {

// A keymap compiled from a layout name, standing in for a keyboard that the
// test switches and locks by hand; what it does shows at the next refresh,
// as with a keyboard that is followed. It counts the refreshes.
class StandInKeymap final : public KeymapSource {
public:
    explicit StandInKeymap(const char *layout) { compile(layout); }

    // Takes effect at the next refresh.
    void switchTo(const char *layout) { m_nextLayout = layout; }
    void lockModifiers(xkb_mod_mask_t locked) { m_keyboardState.lockedMods = locked; }
    void setGroup(xkb_layout_index_t group) { m_keyboardState.group = group; }
    void setReadable(bool readable) { m_readable = readable; }

    // The modifier mask that `name` (XKB_MOD_NAME_CAPS and the like) sets.
    xkb_mod_mask_t modifierMask(const char *name) const
    {
        return xkb_mod_mask_t{1} << xkb_keymap_mod_get_index(m_keymap.get(), name);
    }

    int refreshCount() const { return m_refreshes; }

    bool refresh() override
    {
        ++m_refreshes;
        if (m_nextLayout) {
            compile(m_nextLayout->c_str());
            m_nextLayout.reset();
        }
        xkb_state_update_mask(m_state.get(), m_keyboardState.depressedMods, m_keyboardState.latchedMods,
                              m_keyboardState.lockedMods, 0, 0, m_keyboardState.group);
        return m_readable;
    }

    xkb_keymap *keymap() const override { return m_keymap.get(); }
    xkb_state *state() const override { return m_state.get(); }
    const KeyboardState &keyboardState() const override { return m_keyboardState; }
    std::uint64_t generation() const override { return m_generation; }

private:
    void compile(const char *layout)
    {
        const xkb_rule_names names{nullptr, nullptr, layout, nullptr, nullptr};
        m_keymap.reset(xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        m_state.reset(xkb_state_new(m_keymap.get()));
        ++m_generation;
    }

    XkbContextHandle m_context{xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)};
    XkbKeymapHandle m_keymap;
    XkbStateHandle m_state;
    KeyboardState m_keyboardState;
    std::optional<std::string> m_nextLayout;
    std::uint64_t m_generation = 0;
    int m_refreshes = 0;
    bool m_readable = true;
};

} // namespace quillfern::platform::xkb::testing
