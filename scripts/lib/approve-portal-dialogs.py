"""Approves every remote desktop dialog that GNOME's or KDE's portal shows,
as a user at the desktop would, so that tests can drive the real portal
unattended.

Portal version 1 asks at every Start, so this keeps watching until it is
stopped. It reads the dialogs through the accessibility bus: GNOME's dialog
is an ordinary GTK window, KDE's a Qt Quick one, and their check boxes and
buttons are found by role and name. Run under the private session of
scripts/lib/wayland-portal.sh, whose locale fixes those names. GNOME 43
(Debian 12) and GNOME 48 (Debian 13) word and build the dialog differently;
both are handled. KDE's dialog (Plasma 6.3, Debian 13) asks for nothing to be
ticked: its "Allow restoring on future sessions" comes ticked, and is left
so, as a user who only presses Share leaves it.

GTK shows its windows on the accessibility bus by itself; Qt only once an
assistive technology has said that it is there, as a screen reader says it
at login: so this says it first, before the portal starts.

It keeps the number of dialogs it has approved in the file named by its one
argument, 0 from the start, so that a test can tell how often the portal
asked.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Each portal's program, as the accessibility bus names it, and the title of
# its remote desktop dialog, compared without case: GNOME 48 capitalises
# every word of the title and of the check box.
DIALOG_TITLES = {
    "xdg-desktop-portal-gnome": "remote desktop",
    "xdg-desktop-portal-kde": "remote control requested",
}
# Input is shared only once this is ticked; until then the button stays
# insensitive.
ALLOW_INTERACTION = "allow remote interaction"
SHARE_LABEL = "Share"
# The dialog's accessibles come and go with it, so a missed frame costs one
# more pass and nothing else.
PASS_INTERVAL_SECONDS = 0.2


def log(message):
    print("approve-portal-dialogs: " + message, file=sys.stderr, flush=True)


def children(accessible):
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def is_share_button(accessible):
    # GNOME 43's button has only its label named; GNOME 48's bears the name too.
    return accessible.get_role() == Atspi.Role.PUSH_BUTTON and (
        accessible.get_name() == SHARE_LABEL
        or any(child.get_name() == SHARE_LABEL for child in children(accessible))
    )


def allow_interaction_box(widgets):
    """GNOME 48 puts the check box in a list row that has the same role and
    name; the row does not toggle it, so the innermost one is taken."""
    boxes = [
        widget
        for widget in widgets
        if widget.get_role() == Atspi.Role.CHECK_BOX and widget.get_name().casefold() == ALLOW_INTERACTION
    ]
    return boxes[-1] if boxes else None


def sensitive(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SENSITIVE)


def dialogs():
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        title = DIALOG_TITLES.get(application.get_name())
        if title is None:
            continue
        application.clear_cache()
        for window in children(application):
            if window.get_name().casefold() == title:
                yield window


def announce_assistive_technology():
    """Tells the session's programs that an assistive technology is on, as
    org.a11y.Status.IsEnabled does; programs started afterwards show their
    windows on the accessibility bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def approve(dialog, ticked):
    """Takes one step towards approving `dialog`; returns True once it has
    pressed the button."""
    widgets = list(descendants(dialog))
    share = next((w for w in widgets if is_share_button(w)), None)
    if share is None:
        return False
    if sensitive(share):
        return share.do_action(0)
    if dialog not in ticked:
        box = allow_interaction_box(widgets)
        if box is not None:
            box.do_action(0)
            ticked.append(dialog)
    return False


def record_approvals(path, count):
    partial = path + ".partial"
    with open(partial, "w") as file:
        file.write("%d\n" % count)
    os.replace(partial, path)


def main():
    approvals_file = sys.argv[1]
    announce_assistive_technology()
    Atspi.init()
    # A dialog stays in the tree for a moment after its button is pressed;
    # these lists keep each dialog from being handled twice.
    ticked = []
    approved = []
    approvals = 0
    record_approvals(approvals_file, approvals)
    while True:
        shown = list(dialogs())
        ticked = [dialog for dialog in ticked if dialog in shown]
        approved = [dialog for dialog in approved if dialog in shown]
        for dialog in shown:
            if dialog in approved:
                continue
            try:
                if approve(dialog, ticked):
                    approved.append(dialog)
                    approvals += 1
                    record_approvals(approvals_file, approvals)
            except GLib.Error as error:
                # The dialog closed under us: another pass settles it.
                log("dialog went away: %s" % error.message)
        time.sleep(PASS_INTERVAL_SECONDS)


if __name__ == "__main__":
    main()
