#pragma once

namespace quillfern::control {

// Whether this process may inject input into the desktop session right now:
// the display offers the injection extension, or the input device can be
// written. Cheap enough to ask every few seconds.
class InputPermission {
public:
    virtual ~InputPermission() = default;
    virtual bool canInjectInput() const = 0;
};

} // namespace quillfern::control
