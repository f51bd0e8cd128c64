"""Copies standard input to standard output at RATE lines a second, as a
phone's finger would send them, starting once LOG says "accepted": lines
written before the remote reads them would wait in the pipe and then go out
in one burst. Each line keeps its own slot on the clock, so a late one does
not push back the rest. RATE 0 writes them as fast as the remote takes them.
With STAMPS, the monotonic clock's nanoseconds at which each line went out
(the clock motion_watch and stamp_lines.py stamp with) go there, one a line.

Usage: python3 pace_lines.py RATE LOG [STAMPS] <lines | quillfern-remote ... 2>LOG
"""

import sys
import time

rate = float(sys.argv[1])
log = sys.argv[2]
stamps_path = sys.argv[3] if len(sys.argv) > 3 else None

lines = sys.stdin.buffer.readlines()
# Longer than the remote waits for the prompt's answer.
give_up = time.monotonic() + 120
while True:
    with open(log, "rb") as text:
        if b"accepted" in text.read():
            break
    if time.monotonic() > give_up:
        sys.exit("the remote was never let in")
    time.sleep(0.005)

out = sys.stdout.buffer
stamps = []
start = time.monotonic()
for index, line in enumerate(lines):
    if rate > 0:
        delay = start + index / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    out.write(line)
    out.flush()
    stamps.append(time.monotonic_ns())
if stamps_path:
    with open(stamps_path, "w") as f:
        f.write("".join(f"{stamp}\n" for stamp in stamps))
