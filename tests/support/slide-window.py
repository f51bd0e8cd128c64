#!/usr/bin/env python3
"""A window that covers the whole screen, as a slide show's does, and says
what reaches it, so that a test can tell from the outside whether a click
went through whatever is drawn above it:

  ready          the window is shown
  click X Y      a button went down at X, Y in the window
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def print_line(line):
    # The reader waits on each line; a buffered one would look like lost text.
    print(line, flush=True)


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Slides")
    monitor = Gdk.Display.get_default().get_monitors().get_item(0)
    area = monitor.get_geometry()
    window.set_default_size(area.width, area.height)
    window.set_decorated(False)
    clicks = Gtk.GestureClick()
    clicks.connect("pressed", lambda _gesture, _count, x, y: print_line(f"click {round(x)} {round(y)}"))
    window.add_controller(clicks)
    window.connect("map", lambda *_: print_line("ready"))
    window.fullscreen()
    window.present()


def main():
    app = Gtk.Application()
    app.connect("activate", activate)
    return app.run(sys.argv[:1])


if __name__ == "__main__":
    sys.exit(main())
