#!/usr/bin/env bash
# Measures a phone's moves on a Wayland desktop: N "move" events from
# quillfern-remote through TLS and the WebSocket into the real application,
# out through the remote-desktop portal of a private headless GNOME desktop,
# to a Wayland client that tells each motion mutter gives it; then a click,
# whose landing point shows whether the pointer ended where the moves took
# it. Beside it, in the same run, the same N moves on the X11 road through
# XTest, seen by an XInput2 client. Prints one table of figures, never a
# verdict.
#
# Usage: bench/e2e/portal_end_to_end.sh BUILD_DIR [N] [RATE]
#   RATE  also sends the N moves to the portal at RATE a second, as a finger
#         would, after sending them as fast as the link takes them
# Needs DISPLAY (an X server with XTEST, where the prompt shows), xdotool and
# the Debian packages scripts/lib/wayland-portal.sh names; without the
# desktop it says why and ends with status 77.
set -euo pipefail
build=$(cd "$1" && pwd)
count=${2:-10000}
rate=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=phone_link.sh
source "$here/phone_link.sh"

pointer_events=$build/tests/quillfern-pointer-events
motion_watch=$build/bench/x11/motion_watch
for tool in "$pointer_events" "$motion_watch"; do
  if [ ! -x "$tool" ]; then
    echo "portal end to end skipped: needs $tool (targets quillfern-pointer-events and bench_motion_watch)"
    exit 77
  fi
done

# Strokes of this many moves each way: a move lost on the way leaves the
# pointer off where it began, where lost pairs of a to-and-fro would cancel.
stroke=50

work=$(mktemp -d)
watcher_pid=
holder_pid=
desktop_pid=
# The desktop stops once its input ends, which the holder keeps open.
cleanup() {
  stop_app
  stop_background "$watcher_pid"
  stop_background "$holder_pid"
  if [ -n "$desktop_pid" ]; then
    wait "$desktop_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "error: $1" >&2
  exit 1
}

# Waits up to SECONDS for COMMAND to succeed.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until FILE has stopped growing for SECONDS, or COMMAND, if given,
# succeeds.
wait_until_quiet() {
  local file=$1 seconds=$2 size quiet=0
  shift 2
  size=$(stat -c %s "$file")
  while [ "$quiet" -lt $((seconds * 4)) ] && ! { [ $# -gt 0 ] && "$@"; }; do
    sleep 0.25
    if [ "$(stat -c %s "$file")" = "$size" ]; then
      quiet=$((quiet + 1))
    else
      size=$(stat -c %s "$file")
      quiet=0
    fi
  done
}

# Road B: the X11 road, as bench/e2e/link_end_to_end.sh takes it, with the
# X server's own report of each motion.
mkdir "$work/x11"
"$motion_watch" >"$work/x11/motions" &
watcher_pid=$!
wait_until 10 grep -q ready "$work/x11/motions" || fail "motion_watch did not start"
start_app "$build" "$work/x11" XDG_SESSION_TYPE=x11
{
  moves "$count" "$stroke"
  echo '{"type":"requestMediaState"}'
} >"$work/x11/moves.jsonl"
send_timed "$build" "$app_port" "$work/x11/moves.jsonl" "$work/x11"
x11_sent="$sent_start $sent_end"
wait_until_quiet "$work/x11/motions" 2
stop_app
stop_background "$watcher_pid"
watcher_pid=

# Road A: the private desktop, its Wayland client and the real application
# with the desktop's bus; its prompt stays on the X display.
mkfifo "$work/desktop-input"
sleep infinity >"$work/desktop-input" &
holder_pid=$!
"$root/scripts/lib/wayland-portal-session" <"$work/desktop-input" >"$work/desktop.out" 2>&1 &
desktop_pid=$!
if ! wait_until 90 grep -qx -e ready -e failed "$work/desktop.out" || ! grep -qx ready "$work/desktop.out"; then
  echo "portal end to end skipped: the private GNOME desktop did not start:"
  cat "$work/desktop.out"
  exit 77
fi
desktop_value() {
  sed -n "s/^$1=//p" "$work/desktop.out"
}
wayland_environment=(WAYLAND_DISPLAY="$(desktop_value WAYLAND_DISPLAY)"
  XDG_RUNTIME_DIR="$(desktop_value XDG_RUNTIME_DIR)" QT_QPA_PLATFORM=wayland)
approvals=$(desktop_value QUILLFERN_PORTAL_APPROVALS)

mkdir "$work/portal"
env -u DISPLAY "${wayland_environment[@]}" python3 "$here/stamp_lines.py" "$pointer_events" \
  >"$work/portal/pointer" &
watcher_pid=$!
wait_until 30 grep -q " ready " "$work/portal/pointer" || fail "the Wayland client did not show its window"

start_app "$build" "$work/portal" DBUS_SESSION_BUS_ADDRESS="$(desktop_value DBUS_SESSION_BUS_ADDRESS)" \
  XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$(desktop_value XDG_CURRENT_DESKTOP)" WAYLAND_DISPLAY=
wait_until 10 grep -q "input goes through the desktop's remote-desktop portal" "$work/portal/app.log" ||
  fail "the application did not take the portal's road: $(cat "$work/portal/app.log")"
# The desktop asks its user once, when the application starts; input
# before its answer is dropped.
wait_until 30 grep -q "the desktop allowed remote control" "$work/portal/app.log" ||
  fail "the desktop did not allow remote control: $(cat "$work/portal/app.log")"
wait_until 5 grep -qx 1 "$approvals" || fail "the desktop did not ask its user once: $(cat "$approvals")"

{
  # There and back first, so that the window holds the pointer and tells
  # where it is before the first click.
  echo '{"type":"move","dx":2,"dy":0}'
  echo '{"type":"move","dx":-2,"dy":0}'
  echo '{"type":"click"}'
  moves "$count" "$stroke"
  echo '{"type":"click"}'
  echo '{"type":"requestMediaState"}'
} >"$work/portal/moves.jsonl"

# True once the client has told of two left presses after line FROM.
two_clicks_since() {
  [ "$(tail -n +$(($1 + 1)) "$work/portal/pointer" | grep -c " press left ")" -ge 2 ]
}

# Sends the moves with a click on each side of them, at RATE when given, and
# adds to portal_runs where in the client's lines the run began and the
# link's times. The link drains long before the portal has taken the moves,
# and a phone that leaves drops what still waits: the remote stays until the
# second click has come, or the client has said nothing for ten seconds.
portal_runs=()
portal_run() {
  local from
  from=$(wc -l <"$work/portal/pointer")
  send_timed "$build" "$app_port" "$work/portal/moves.jsonl" "$work/portal" "${1:-}" \
    wait_until_quiet "$work/portal/pointer" 10 two_clicks_since "$from"
  portal_runs+=("$from $sent_start $sent_end")
}
portal_run
if [ -n "$rate" ]; then
  portal_run "$rate"
fi

if [ -e /dev/uinput ]; then
  uinput_reason="nothing here watches a virtual device's motion"
else
  uinput_reason="/dev/uinput does not exist (no uinput module, and none can be loaded here)"
fi

python3 - "$(grep -c '"move"' "$work/x11/moves.jsonl")" "$work" "$rate" "$uinput_reason" "$x11_sent" "${portal_runs[@]}" <<'PY'
import statistics, sys

sent, work, rate, uinput_reason, x11_sent = int(sys.argv[1]), *sys.argv[2:6]
portal_runs = sys.argv[6:]


def gaps_ms(stamps):
    gaps = sorted((b - a) / 1e6 for a, b in zip(stamps, stamps[1:]))
    if not gaps:
        return "-", "-"
    p99 = gaps[min(len(gaps) - 1, int(len(gaps) * 0.99))]
    return f"{statistics.median(gaps):.3f} ms", f"{p99:.3f} ms"


def row(road, link, stamps, extra):
    start, end = (float(x) for x in link.split())
    drain = end - start
    seen = len(stamps)
    span = (stamps[-1] - stamps[0]) / 1e9 if seen > 1 else 0
    per_second = f"{seen / span:,.0f}/s" if span > 0 else "-"
    p50, p99 = gaps_ms(stamps)
    print(f"| {road} | {sent:,} | {seen:,} | {drain:.2f} s ({sent / drain:,.0f}/s) | {span:.3f} s | "
          f"{per_second} | {p50} | {p99} | {extra} |")


def portal_row(road, run):
    start_line, link_start, link_end = run.split()
    with open(f"{work}/portal/pointer") as f:
        lines = [line.split() for line in f.readlines()[int(start_line):]]
    presses = [i for i, words in enumerate(lines) if words[1:3] == ["press", "left"]]
    if len(presses) < 2:
        end = len(lines)
        landing = f"second click not seen ({len(presses)} of 2)"
    else:
        end = presses[1]
        clicks = (int(lines[end][0]) - int(lines[presses[0]][0])) / 1e9
        first = tuple(float(x) for x in lines[presses[0]][3:5])
        second = tuple(float(x) for x in lines[presses[1]][3:5])
        # The moves go to and fro: the pointer ends where it began.
        off = (second[0] - first[0], second[1] - first[1])
        landing = (f"click to click {clicks:.2f} s; second click at {second[0]:g},{second[1]:g}, "
                   f"expected {first[0]:g},{first[1]:g} (off {off[0]:g},{off[1]:g})")
    begin = presses[0] + 1 if presses else 0
    window = lines[begin:end]
    stamps = [int(words[0]) for words in window if words[1] == "motion"]
    leaves = sum(1 for words in window if words[1] == "leave")
    row(road, f"{link_start} {link_end}", stamps, f"{landing}; {leaves} leave(s)")


print("| road | moves sent | motions seen | link drained in | first to last motion | motions/s "
      "| gap p50 | gap p99 | notes |")
print("|---|---|---|---|---|---|---|---|---|")
with open(f"{work}/x11/motions") as f:
    x11_stamps = [int(line) for line in f if line.strip().isdigit()]
row("X11, XTest", x11_sent, x11_stamps, "motions as the X server reports them (XInput2 raw motion)")
portal_row("Wayland, portal, as fast as the link takes them", portal_runs[0])
if len(portal_runs) > 1:
    portal_row(f"Wayland, portal, {float(rate):g} moves/s", portal_runs[1])
print(f"| Wayland, uinput | not measurable on this machine | - | - | - | - | - | - | {uinput_reason} |")
PY
