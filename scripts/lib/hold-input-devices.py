"""Keeps a virtual pointer and keyboard plugged into a headless mutter's seat
for as long as it runs.

A headless mutter has no input device of its own: each remote desktop
session adds its devices when it starts and takes them away when it closes,
and the seat's clients lose and rebind their wl_pointer each time. Events
injected while a client is still rebinding never reach it. With these devices
held, the seat keeps its pointer and keyboard across sessions. Mutter ends
the session when this process leaves the bus.
"""
import signal

from gi.repository import Gio, GLib

MUTTER = "org.gnome.Mutter.RemoteDesktop"
KEY_LEFTSHIFT = 42


def notify(bus, session, method, signature, values):
    bus.call_sync(MUTTER, session, MUTTER + ".Session", method, GLib.Variant(signature, values),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    (session,) = bus.call_sync(
        MUTTER, "/org/gnome/Mutter/RemoteDesktop", MUTTER, "CreateSession",
        None, GLib.VariantType("(o)"), Gio.DBusCallFlags.NONE, -1, None).unpack()
    notify(bus, session, "Start", "()", ())
    # Mutter plugs each device in with its first event. A motion by nothing
    # and a lone Shift leave every client as it was.
    notify(bus, session, "NotifyPointerMotionRelative", "(dd)", (0.0, 0.0))
    for pressed in (True, False):
        notify(bus, session, "NotifyKeyboardKeycode", "(ub)", (KEY_LEFTSHIFT, pressed))
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    # Ready: whoever started this may now rely on the devices.
    print("held", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
