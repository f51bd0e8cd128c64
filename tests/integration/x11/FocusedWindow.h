#pragma once

#include "TestDisplay.h"

#include <QString>

#include <vector>

namespace quillfern::platform::x11::testing {

// A key press as a client decodes it with its own copy of the keymap.
struct DecodedKey {
    unsigned keycode;
    unsigned modifierState;
    char32_t character; // 0 for keys that type nothing
};

// A mapped window holding the keyboard focus that decodes its key presses as
// an ordinary Xlib client does: XLookupString with the mapping it refetches
// after each mapping notification.
class FocusedWindow {
public:
    explicit FocusedWindow(TestDisplay &display);
    ~FocusedWindow();

    FocusedWindow(const FocusedWindow &) = delete;
    FocusedWindow &operator=(const FocusedWindow &) = delete;

    bool hasFocus() const { return m_hasFocus; }

    // Key presses until `characters` characters arrived, or what arrived
    // before the time ran out.
    std::vector<DecodedKey> waitForCharacters(std::size_t characters);

    static QString textOf(const std::vector<DecodedKey> &keys);

private:
    TestDisplay &m_display;
    unsigned long m_window = 0;
    bool m_hasFocus = false;
};

} // namespace quillfern::platform::x11::testing
