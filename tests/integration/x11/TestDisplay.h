#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace quillfern::platform::x11::testing {

// Whether Qt's event loop runs while a test waits for X events: in the
// application it always does, and the backend finishes its work there; held,
// only what was posted by the time post() returned can arrive.
enum class EventLoop { held, running };

// The test's own connection to the display under test (DISPLAY), through
// which it watches what the backend did.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();

    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;

    // Why the display cannot serve these tests; empty when it can.
    const QByteArray &unavailableReason() const { return m_unavailableReason; }
    Display *display() const { return m_display; }
    int xinputOpcode() const { return m_xinputOpcode; }

    // Hands each event to `handle` until it returns true or `timeout` passes;
    // false on timeout.
    bool waitForEvent(const std::function<bool(_XEvent &)> &handle, EventLoop eventLoop = EventLoop::held,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Every keycode whose first keysym is `keysym`, read from the server.
    std::vector<int> keycodesHolding(unsigned long keysym) const;

private:
    Display *m_display = nullptr;
    int m_xinputOpcode = 0;
    QByteArray m_unavailableReason;
};

// The keysym X gives a Unicode character that has no keysym name of its own.
inline unsigned long unicodeKeysym(char32_t character)
{
    return 0x1000000 + character;
}

// Switches the display's layout with the real setxkbmap; false when it failed.
bool setLayout(const char *layout);

} // namespace quillfern::platform::x11::testing
