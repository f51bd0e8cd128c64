"""Runs COMMAND and prints each line of its output prefixed with the
monotonic clock's nanoseconds at which the line was read, the clock
motion_watch stamps with, so that gaps between lines can be measured from
the outside. Stops COMMAND when stopped.

Usage: python3 stamp_lines.py COMMAND [ARGUMENT...]
"""

import signal
import subprocess
import sys
import time

child = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE)


def stop(*_):
    child.terminate()
    child.wait()
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)
out = sys.stdout
# readline on the raw pipe returns each line as soon as it is there, where a
# buffered reader would wait to fill its buffer.
for line in iter(child.stdout.raw.readline, b""):
    out.write(f"{time.monotonic_ns()} {line.decode(errors='replace')}")
    out.flush()
child.wait()
