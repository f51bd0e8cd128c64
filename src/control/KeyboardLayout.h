#pragma once

#include <QString>

#include <cstdint>

namespace quillfern::control {

// The user's current keyboard layout, read afresh at every call so that a
// layout switch takes effect at once.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text that the key types with no modifier held in the active group;
    // empty when the key types nothing or the layout cannot be read.
    virtual QString textForKey(std::uint16_t virtualKey) = 0;
};

} // namespace quillfern::control
