#include "platform/linux/eis/CompositorKeymap.h"

#include <QLoggingCategory>

namespace quillfern::platform::eis {

namespace {

Q_LOGGING_CATEGORY(eisKeymapLog, "quillfern.eis.keymap")

} // namespace

CompositorKeymap::CompositorKeymap(xkb::KeymapSource &fallback)
    : m_fallback(fallback)
    , m_context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES))
{
}

bool CompositorKeymap::take(std::string_view text)
{
    // The text may come with the terminating zero of a C string.
    while (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    if (m_context == nullptr) {
        return false;
    }
    xkb::XkbKeymapHandle keymap(xkb_keymap_new_from_buffer(m_context.get(), text.data(), text.size(),
                                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb::XkbStateHandle state(keymap != nullptr ? xkb_state_new(keymap.get()) : nullptr);
    if (state == nullptr) {
        qCWarning(eisKeymapLog, "the keymap of the compositor's EIS keyboard does not compile");
        return false;
    }
    m_keymap = std::move(keymap);
    m_state = std::move(state);
    m_keyboardState = {};
    ++m_changes;
    return true;
}

void CompositorKeymap::setKeyboardState(const xkb::KeyboardState &state)
{
    if (m_state == nullptr) {
        return;
    }
    m_keyboardState = state;
    xkb_state_update_mask(m_state.get(), state.depressedMods, state.latchedMods, state.lockedMods, 0, 0, state.group);
}

void CompositorKeymap::forget()
{
    if (m_keymap == nullptr) {
        return;
    }
    m_state.reset();
    m_keymap.reset();
    m_keyboardState = {};
    ++m_changes;
}

bool CompositorKeymap::refresh()
{
    return m_keymap != nullptr || m_fallback.refresh();
}

xkb_keymap *CompositorKeymap::keymap() const
{
    return m_keymap != nullptr ? m_keymap.get() : m_fallback.keymap();
}

xkb_state *CompositorKeymap::state() const
{
    return m_keymap != nullptr ? m_state.get() : m_fallback.state();
}

const xkb::KeyboardState &CompositorKeymap::keyboardState() const
{
    return m_keymap != nullptr ? m_keyboardState : m_fallback.keyboardState();
}

std::uint64_t CompositorKeymap::generation() const
{
    // The fallback's own generations stay apart from the changes here.
    return (m_changes << 32) + (m_keymap != nullptr ? 0 : m_fallback.generation());
}

} // namespace quillfern::platform::eis
