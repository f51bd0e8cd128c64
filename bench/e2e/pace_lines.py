"""Copies standard input to standard output at RATE lines a second, as a
phone's finger would send them, starting once LOG says "accepted": lines
written before the remote reads them would wait in the pipe and then go out
in one burst. Each line keeps its own slot on the clock, so a late one does
not push back the rest.

Usage: python3 pace_lines.py RATE LOG <lines | quillfern-remote ... 2>LOG
"""

import sys
import time

rate = float(sys.argv[1])
log = sys.argv[2]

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
start = time.monotonic()
for index, line in enumerate(lines):
    delay = start + index / rate - time.monotonic()
    if delay > 0:
        time.sleep(delay)
    out.write(line)
    out.flush()
