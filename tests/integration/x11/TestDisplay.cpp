/*
 * Opens a separate X connection, checks that the server can serve the input tests, and offers
 * waiting, key map lookup and layout switching on top of it. The constructor stops at the first
 * check that fails and records a reason, so a test must look at unavailableReason() before using
 * anything else. The connection may be open even when a reason is set. The other methods use it
 * without checking it again.
 */
#include "TestDisplay.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace quillfern::platform::x11::testing {

TestDisplay::TestDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_unavailableReason = "DISPLAY is not set: no X server to inject input into";
        return;
    }
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        m_unavailableReason = "cannot open the X display " + qgetenv("DISPLAY");
        return;
    }
    int unused = 0;
    if (!XTestQueryExtension(m_display, &unused, &unused, &unused, &unused)) {
        m_unavailableReason = "the X server has no XTEST extension";
        return;
    }
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_xinputOpcode, &unused, &unused)
        || XIQueryVersion(m_display, &major, &minor) != Success) {
        m_unavailableReason = "the X server has no XInput 2.2, which the tests observe input with";
    }
}

TestDisplay::~TestDisplay()
{
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

bool TestDisplay::waitForEvent(const std::function<bool(XEvent &)> &handle, EventLoop eventLoop,
                               std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Either wakes the event loop up when it waits for more events.
    std::unique_ptr<QSocketNotifier> readable;
    QTimer timedOut;
    if (eventLoop == EventLoop::running) {
        readable = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        timedOut.setSingleShot(true);
        timedOut.start(timeout);
    }
    XFlush(m_display);
    for (;;) {
        // Events already in Xlib's queue no longer make the socket readable, so they are drained
        // before sleeping. Rejected events are consumed too; those behind a match stay queued for
        // the next call.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (handle(event)) {
                return true;
            }
        }
        // The cast drops fractions, so less than 1 ms left counts as timed out. Even a zero
        // timeout handles what is pending first.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (eventLoop == EventLoop::running) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }
}

std::vector<int> TestDisplay::keycodesHolding(unsigned long keysym) const
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(m_display, &first, &last);
    int perKeycode = 0;
    KeySym *keysyms = XGetKeyboardMapping(m_display, static_cast<KeyCode>(first), last - first + 1, &perKeycode);
    std::vector<int> holding;
    // The table holds perKeycode keysyms for each keycode in turn: with first 8 and perKeycode 7,
    // keycode 38 starts at index 210. An int counter can pass 255, where a KeyCode would wrap to
    // 0.
    for (int keycode = first; keysyms != nullptr && keycode <= last; ++keycode) {
        if (keysyms[(keycode - first) * perKeycode] == keysym) {
            holding.push_back(keycode);
        }
    }
    XFree(keysyms);
    return holding;
}

bool setLayout(const char *layout)
{
    // A comma-separated list such as "us,ru" loads several groups. std::system returns once the
    // command has ended.
    const std::string command = std::string("setxkbmap ") + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace quillfern::platform::x11::testing
