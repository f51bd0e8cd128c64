#pragma once

#include "control/KeyboardLayout.h"
#include "platform/linux/uinput/CompiledKeymap.h"

namespace quillfern::platform::uinput {

// What the keys type in a keymap compiled from rule names; the keymap must
// outlive it. It does not follow layout switches: nothing tells it of them.
class XkbKeymapLayout final : public control::KeyboardLayout {
public:
    explicit XkbKeymapLayout(const CompiledKeymap &keymap);

    QString textForKey(std::uint16_t virtualKey) override;

private:
    const CompiledKeymap &m_keymap;
};

} // namespace quillfern::platform::uinput
