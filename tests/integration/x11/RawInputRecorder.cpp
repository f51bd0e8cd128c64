/*
 * Collects raw XInput 2 events on the test display's connection while the input itself is posted
 * through another one. The server handles the requests of one connection in order, so a marker key
 * sent last on the posting connection shows where its earlier input ends. The recorder has to
 * exist before the input is posted, because the server delivers events only to clients that have
 * already selected them.
 */
#include "RawInputRecorder.h"

#include "platform/linux/x11/X11Connection.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace quillfern::platform::x11::testing {

namespace {

// F20 is in the virtual key table, so the backend never lends its keycode out
// and the marker cannot type anything.
constexpr int markerKeycode = KEY_F20 + 8;

} // namespace

std::ostream &operator<<(std::ostream &out, const RawInput &input)
{
    // Indexed by the value of Kind, so the names must keep the order of its enumerators. A press
    // of keycode 38 prints as keyPress(38).
    static constexpr const char *names[] = {"keyPress", "keyRelease", "buttonPress", "buttonRelease"};
    return out << names[static_cast<int>(input.kind)] << "(" << input.detail << ")";
}

RawInputRecorder::RawInputRecorder(TestDisplay &display)
    : m_display(display)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    Display *dpy = m_display.display();
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    // Without the sync, input posted on the other connection could reach the server before this
    // selection does and go unrecorded.
    XSync(dpy, False);
}

std::vector<RawInput> RawInputRecorder::inputPostedOn(X11Connection &connection)
{
    // The marker is released as well as pressed, so it isn't left held down for whatever runs
    // next.
    XTestFakeKeyEvent(connection.display(), markerKeycode, True, CurrentTime);
    XTestFakeKeyEvent(connection.display(), markerKeycode, False, CurrentTime);
    connection.flush();

    std::vector<RawInput> recorded;
    const bool markerSeen = m_display.waitForEvent([&](XEvent &event) {
        XGenericEventCookie *cookie = &event.xcookie;
        // XGetEventData comes last so that it runs only for XInput events. When it fails there is
        // no data to free, and the early return leaks nothing.
        if (cookie->type != GenericEvent || cookie->extension != m_display.xinputOpcode()
            || !XGetEventData(m_display.display(), cookie)) {
            return false;
        }
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        // The detail is copied out because raw points into the cookie's data, which is freed
        // before the event is sorted.
        const int detail = raw->detail;
        const int type = cookie->evtype;
        XFreeEventData(m_display.display(), cookie);
        // The marker's press is dropped and its release ends the wait, so neither shows up in the
        // result. Checking the type too keeps a button of the same number from passing for the
        // marker.
        if (detail == markerKeycode && (type == XI_RawKeyPress || type == XI_RawKeyRelease)) {
            return type == XI_RawKeyRelease;
        }
        switch (type) {
        case XI_RawKeyPress:
            recorded.push_back(keyPress(detail));
            break;
        case XI_RawKeyRelease:
            recorded.push_back(keyRelease(detail));
            break;
        case XI_RawButtonPress:
            recorded.push_back(buttonPress(detail));
            break;
        case XI_RawButtonRelease:
            recorded.push_back(buttonRelease(detail));
            break;
        default:
            break;
        }
        return false;
    });
    if (!markerSeen) {
        // This failure is not fatal, so the caller still gets the partial list to compare and
        // print.
        ADD_FAILURE() << "the marker key never arrived; input seen so far is incomplete";
    }
    return recorded;
}

} // namespace quillfern::platform::x11::testing
