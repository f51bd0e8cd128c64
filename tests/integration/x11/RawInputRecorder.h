#pragma once

#include "TestDisplay.h"

#include <ostream>
#include <vector>

namespace quillfern::platform::x11 {
class X11Connection;
}

namespace quillfern::platform::x11::testing {

// One device event as XInput 2 reports it raw: what the device did, before
// any grab, focus or keymap had a say.
struct RawInput {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease };
    Kind kind;
    int detail; // keycode or button

    friend bool operator==(const RawInput &, const RawInput &) = default;
};

inline RawInput keyPress(int keycode)
{
    return {RawInput::Kind::keyPress, keycode};
}
inline RawInput keyRelease(int keycode)
{
    return {RawInput::Kind::keyRelease, keycode};
}
inline RawInput buttonPress(int button)
{
    return {RawInput::Kind::buttonPress, button};
}
inline RawInput buttonRelease(int button)
{
    return {RawInput::Kind::buttonRelease, button};
}

std::ostream &operator<<(std::ostream &out, const RawInput &input);

// Records the raw key and button events of every master device, as any
// client selecting them on the root window receives them.
class RawInputRecorder {
public:
    explicit RawInputRecorder(TestDisplay &display);

    // The raw input that arrived before a marker key that this call posts on
    // `connection`: everything the connection posted before the call, and
    // nothing else.
    std::vector<RawInput> inputPostedOn(X11Connection &connection);

private:
    TestDisplay &m_display;
};

} // namespace quillfern::platform::x11::testing
