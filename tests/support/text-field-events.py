#!/usr/bin/env python3
"""One GTK entry that fills the screen and prints its whole text each time it
changes, so that a test can read from the outside what typing and pasting
put into a GTK program on a display it cannot query:

  ready          the entry's window is active, with the entry focused
  text TEXT      the entry's text after a change
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gtk  # noqa: E402


def print_line(line):
    # The reader waits on each line; a buffered one would look like lost text.
    print(line, flush=True)


def activate(app):
    window = Gtk.ApplicationWindow(application=app)
    entry = Gtk.Entry()
    window.set_child(entry)
    entry.connect("changed", lambda field: print_line("text " + field.get_text()))
    announced = []

    def announce_once_active(*_):
        if window.is_active() and not announced:
            announced.append(True)
            entry.grab_focus()
            print_line("ready")

    window.connect("notify::is-active", announce_once_active)
    window.fullscreen()
    window.present()


def main():
    app = Gtk.Application()
    app.connect("activate", activate)
    return app.run(sys.argv[:1])


if __name__ == "__main__":
    sys.exit(main())
