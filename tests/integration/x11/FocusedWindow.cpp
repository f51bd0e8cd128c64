/*
 * Puts a real client window on the test display and turns the key and button events it receives
 * into DecodedPress records. Construction is a chain of waits, first for the window to be mapped
 * and then for focus to arrive, and hasFocus() stays false if either wait fails. Both ways of
 * collecting presses end in waitUntil(), where the caller's predicate sees each press as it is
 * appended and decides when to stop.
 */
#include "FocusedWindow.h"

#include <xkbcommon/xkbcommon.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillfern::platform::x11::testing {

FocusedWindow::FocusedWindow(TestDisplay &display)
    : m_display(display)
{
    Display *dpy = m_display.display();
    m_window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(dpy, m_window, KeyPressMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(dpy, m_window);
    // Focus can only go to a viewable window.
    const bool mapped = m_display.waitForEvent(
        [this](XEvent &event) { return event.type == MapNotify && event.xmap.window == m_window; });
    if (!mapped) {
        return;
    }
    // The request only asks for focus, so the FocusIn event is what proves that the window got it.
    XSetInputFocus(dpy, m_window, RevertToParent, CurrentTime);
    m_hasFocus = m_display.waitForEvent(
        [this](XEvent &event) { return event.type == FocusIn && event.xfocus.window == m_window; });
}

FocusedWindow::~FocusedWindow()
{
    // The sync has the server destroy the window before the destructor returns, instead of leaving
    // the request in Xlib's buffer.
    XDestroyWindow(m_display.display(), m_window);
    XSync(m_display.display(), False);
}

std::vector<DecodedPress> FocusedWindow::waitForCharacters(std::size_t characters)
{
    std::size_t typed = 0;
    // Presses that type nothing are returned but not counted: Shift and then A gives two presses
    // and one character.
    return waitUntil([&](const DecodedPress &press) {
        typed += press.character != 0 ? 1 : 0;
        return typed >= characters;
    });
}

std::vector<DecodedPress> FocusedWindow::waitUntil(const std::function<bool(const DecodedPress &)> &isLast)
{
    std::vector<DecodedPress> presses;
    m_display.waitForEvent(
        [&](XEvent &event) {
            // Xlib caches the keymap, so without the refresh later presses would be decoded with
            // the old layout.
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                return false;
            }
            if (event.type == ButtonPress) {
                presses.push_back(DecodedPress{0, event.xbutton.button, event.xbutton.state, 0});
                return isLast(presses.back());
            }
            if (event.type != KeyPress) {
                return false;
            }
            char bytes[16];
            KeySym keysym = NoSymbol;
            XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
            // Return would convert to a carriage return, so it is mapped to a newline by hand.
            // Keysyms without a character, such as Shift, give 0.
            const char32_t character =
                keysym == XK_Return ? U'\n' : xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
            presses.push_back(DecodedPress{event.xkey.keycode, 0, event.xkey.state, character});
            return isLast(presses.back());
        },
        EventLoop::running);
    return presses;
}

QString FocusedWindow::textOf(const std::vector<DecodedPress> &presses)
{
    QString text;
    for (const DecodedPress &press : presses) {
        if (press.character != 0) {
            text += QString::fromUcs4(&press.character, 1);
        }
    }
    return text;
}

} // namespace quillfern::platform::x11::testing
