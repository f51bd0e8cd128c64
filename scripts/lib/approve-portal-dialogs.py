"""Approves every remote desktop dialog that GNOME's portal shows, as a user
at the desktop would, so that tests can drive the real portal unattended.

Portal version 1 asks at every Start, so this keeps watching until it is
stopped. It reads the dialogs through the accessibility bus: the dialog is an
ordinary GTK window, and its check box and button are found by role and name.
Run under the private session of scripts/lib/wayland-portal.sh, whose locale
fixes those names. GNOME 43 (Debian 12) and GNOME 48 (Debian 13) word and
build the dialog differently; both are handled.

It keeps the number of dialogs it has approved in the file named by its one
argument, 0 from the start, so that a test can tell how often the portal
asked.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PORTAL_APPLICATION = "xdg-desktop-portal-gnome"
# Compared without case: GNOME 48 capitalises every word of the title and of
# the check box.
DIALOG_TITLE = "remote desktop"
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
        if application.get_name() != PORTAL_APPLICATION:
            continue
        application.clear_cache()
        for window in children(application):
            if window.get_name().casefold() == DIALOG_TITLE:
                yield window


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
