"""Approves every remote desktop dialog that GNOME's portal shows, as a user
at the desktop would, so that tests can drive the real portal unattended.

Portal version 1 asks at every Start, so this keeps watching until it is
stopped. It reads the dialogs through the accessibility bus: the dialog is an
ordinary GTK window, and its check box and button are found by role and name.
Run under the private session of scripts/lib/wayland-portal.sh, whose locale
fixes those names.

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
DIALOG_TITLE = "Remote desktop"
# Input is shared only once this is ticked; until then the button stays
# insensitive.
ALLOW_INTERACTION = ("check box", "Allow remote interaction")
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
    return accessible.get_role_name() == "push button" and any(
        child.get_name() == SHARE_LABEL for child in children(accessible)
    )


def sensitive(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SENSITIVE)


def dialogs():
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        if application.get_name() != PORTAL_APPLICATION:
            continue
        application.clear_cache()
        for window in children(application):
            if window.get_name() == DIALOG_TITLE:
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
        for widget in widgets:
            if (widget.get_role_name(), widget.get_name()) == ALLOW_INTERACTION:
                widget.do_action(0)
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
