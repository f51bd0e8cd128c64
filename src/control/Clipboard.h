#pragma once

#include <cstdint>

namespace quillfern::control {

// The desktop's clipboard, seen only as far as the phone may learn of it: the
// contents never travel.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Grows with every change of the clipboard's contents, by any program.
    virtual std::int64_t changeCount() = 0;
    // Whether the clipboard holds text right now.
    virtual bool hasText() = 0;
};

} // namespace quillfern::control
