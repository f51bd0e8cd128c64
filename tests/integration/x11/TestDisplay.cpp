#include "TestDisplay.h"

#include <poll.h>

#include <cstdlib>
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

bool TestDisplay::waitForEvent(const std::function<bool(XEvent &)> &handle, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    XFlush(m_display);
    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (handle(event)) {
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

bool setLayout(const char *layout)
{
    const std::string command = std::string("setxkbmap ") + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace quillfern::platform::x11::testing
