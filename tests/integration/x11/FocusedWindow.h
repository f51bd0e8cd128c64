#pragma once

#include "TestDisplay.h"

#include <QString>

#include <functional>
#include <vector>

namespace quillfern::platform::x11::testing {

// A key or button press as a client sees it, keys decoded with its own copy
// of the keymap.
struct DecodedPress {
    unsigned keycode; // 0 for a button
    unsigned button;  // 0 for a key
    unsigned modifierState;
    char32_t character; // 0 for presses that type nothing
};

// A mapped window holding the keyboard focus that decodes its key presses as
// an ordinary Xlib client does: XLookupString with the mapping it refetches
// after each mapping notification. It covers the top left 200 by 100 pixels
// of the screen. While it waits for presses the event loop runs, as it does
// in the application.
class FocusedWindow {
public:
    explicit FocusedWindow(TestDisplay &display);
    ~FocusedWindow();

    FocusedWindow(const FocusedWindow &) = delete;
    FocusedWindow &operator=(const FocusedWindow &) = delete;

    bool hasFocus() const { return m_hasFocus; }

    // Presses until `characters` characters arrived, or what arrived before
    // the time ran out.
    std::vector<DecodedPress> waitForCharacters(std::size_t characters);
    // Presses up to the first that `isLast` accepts, or what arrived before
    // the time ran out.
    std::vector<DecodedPress> waitUntil(const std::function<bool(const DecodedPress &)> &isLast);

    static QString textOf(const std::vector<DecodedPress> &presses);

private:
    TestDisplay &m_display;
    unsigned long m_window = 0;
    bool m_hasFocus = false;
};

} // namespace quillfern::platform::x11::testing
