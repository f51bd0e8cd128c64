#include "platform/linux/x11/XTestDevice.h"

#include <cstdint>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xtest.h>

namespace quillfern::platform::x11 {

namespace {

// XTEST applies an event after this many milliseconds; input is posted the
// moment it arrives.
constexpr unsigned long noDelay = CurrentTime;

} // namespace

XTestDevice::XTestDevice(X11Connection &connection)
    : m_connection(connection)
{
}

bool XTestDevice::moveTo(int x, int y)
{
    // Without XTEST the request would shut the whole connection down.
    if (!m_connection.canInjectInput()) {
        return false;
    }
    // Written through XCB, where the pointer queries wait too: any hand-over
    // of the socket between Xlib and XCB writes out what the other buffered,
    // which would cost a write per motion.
    Display *display = m_connection.display();
    xcb_test_fake_input(XGetXCBConnection(display), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, DefaultRootWindow(display),
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    m_lastPosition = Position{x, y};
    return true;
}

bool XTestDevice::moveToUnlessThere(int x, int y)
{
    if (m_lastPosition == Position{x, y}) {
        return true;
    }
    return moveTo(x, y);
}

bool XTestDevice::pressKey(xkb_keycode_t keycode)
{
    return postKey(keycode, true);
}

bool XTestDevice::releaseKey(xkb_keycode_t keycode)
{
    return postKey(keycode, false);
}

bool XTestDevice::pressButton(unsigned button)
{
    return postButton(button, true);
}

bool XTestDevice::releaseButton(unsigned button)
{
    return postButton(button, false);
}

void XTestDevice::releaseAll()
{
    // A release fails only when XTEST is gone, and then nothing this device
    // pressed can stay held: the failures are ignored and the sets cleared.
    for (unsigned keycode = 0; keycode < m_heldKeys.size(); ++keycode) {
        if (m_heldKeys.test(keycode)) {
            postKey(keycode, false);
        }
    }
    for (unsigned button = 0; button < m_heldButtons.size(); ++button) {
        if (m_heldButtons.test(button)) {
            postButton(button, false);
        }
    }
    m_heldKeys.reset();
    m_heldButtons.reset();
    flush();
}

bool XTestDevice::postKey(unsigned keycode, bool down)
{
    if (keycode >= m_heldKeys.size()
        || XTestFakeKeyEvent(m_connection.display(), keycode, down ? True : False, noDelay) == 0) {
        return false;
    }
    m_heldKeys.set(keycode, down);
    return true;
}

bool XTestDevice::postButton(unsigned button, bool down)
{
    if (button >= m_heldButtons.size()
        || XTestFakeButtonEvent(m_connection.display(), button, down ? True : False, noDelay) == 0) {
        return false;
    }
    m_heldButtons.set(button, down);
    return true;
}

} // namespace quillfern::platform::x11
