#pragma once

#include "control/KeyboardLayout.h"
#include "platform/linux/xkb/KeymapSource.h"

namespace quillfern::platform::xkb {

// What the keys type in a keymap's current layout and active group, as far
// as its source follows the keyboard: the X server's keymap follows every
// layout switch, a keymap compiled from rule names none. The source must
// outlive it.
class KeymapLayout final : public control::KeyboardLayout {
public:
    explicit KeymapLayout(KeymapSource &keymap);

    QString textForKey(std::uint16_t virtualKey) override;
    // Refreshes the keymap once for all the keys it tries, which then read
    // the keymap in memory.
    std::optional<std::uint16_t> keyCodeForCharacter(const QString &character) override;

private:
    // What the key types in the keymap as last refreshed.
    QString refreshedText(std::uint16_t virtualKey) const;

    KeymapSource &m_keymap;
};

} // namespace quillfern::platform::xkb
