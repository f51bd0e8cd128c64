#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern::control {

// The user's current keyboard layout, read afresh at every call so that a
// layout switch takes effect at once.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text that the key types with no modifier held in the active group;
    // empty when the key types nothing or the layout cannot be read.
    virtual QString textForKey(std::uint16_t virtualKey) = 0;

    // The lowest virtual key code (0..127) whose key types `character`
    // without modifiers in the current layout, compared case-insensitively.
    // A layout that pays for each reading overrides it to read itself once
    // for all the keys it tries.
    virtual std::optional<std::uint16_t> keyCodeForCharacter(const QString &character);
};

} // namespace quillfern::control
