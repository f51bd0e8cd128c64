#include "DesktopInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace quillfern::abuse {

namespace {

struct PointerState {
    QPoint position;
    unsigned buttonMask = 0;
};

std::optional<PointerState> queryPointer(Display *display)
{
    if (display == nullptr) {
        return std::nullopt;
    }
    Window root = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
        return std::nullopt;
    }
    return PointerState{QPoint(rootX, rootY), mask};
}

} // namespace

DesktopInput::DesktopInput()
    : m_display(XOpenDisplay(nullptr))
{
    int event = 0;
    int error = 0;
    if (m_display == nullptr || !XQueryExtension(m_display, "XInputExtension", &m_inputExtension, &event, &error)) {
        m_inputExtension = -1;
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    XSync(m_display, False);
}

DesktopInput::~DesktopInput()
{
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
    }
}

std::optional<QPoint> DesktopInput::pointer() const
{
    const auto state = queryPointer(m_display);
    return state ? std::optional(state->position) : std::nullopt;
}

std::vector<unsigned> DesktopInput::pressedButtons() const
{
    std::vector<unsigned> buttons;
    const auto state = queryPointer(m_display);
    if (!state) {
        return buttons;
    }
    const unsigned masks[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (unsigned button = 1; button <= 5; ++button) {
        if ((state->buttonMask & masks[button - 1]) != 0) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

std::vector<QString> DesktopInput::pressedKeys() const
{
    std::vector<QString> keys;
    if (m_display == nullptr) {
        return keys;
    }
    char keymap[32] = {};
    XQueryKeymap(m_display, keymap);
    for (int keycode = 8; keycode < 256; ++keycode) {
        if ((keymap[keycode / 8] & (1 << (keycode % 8))) == 0) {
            continue;
        }
        const KeySym keysym = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0);
        const char *name = keysym == NoSymbol ? nullptr : XKeysymToString(keysym);
        keys.push_back(name != nullptr ? QString::fromLatin1(name) : QStringLiteral("keycode %1").arg(keycode));
    }
    return keys;
}

void DesktopInput::warpPointer(QPoint position) const
{
    if (m_display == nullptr) {
        return;
    }
    XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, position.x(), position.y());
    XSync(m_display, False);
}

int DesktopInput::keyPressesSoFar()
{
    if (m_display == nullptr || m_inputExtension < 0) {
        return 0;
    }
    // A round trip first, so that every press the server had handled before
    // this call is in the queue.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == GenericEvent && event.xcookie.extension == m_inputExtension
            && event.xcookie.evtype == XI_RawKeyPress) {
            ++m_keyPresses;
        }
    }
    return m_keyPresses;
}

} // namespace quillfern::abuse
