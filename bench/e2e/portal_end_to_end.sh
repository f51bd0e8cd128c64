#!/usr/bin/env bash
# Measures a phone's moves on a Wayland desktop: N "move" events from
# quillfern-remote through TLS and the WebSocket into the real application,
# out through the remote-desktop portal of a private headless GNOME desktop
# (over its EIS socket where the build and the portal have it, else its
# Notify* calls), to a Wayland client that tells each motion mutter gives
# it; then a click, whose landing point shows whether the pointer ended
# where the moves took it. Beside it, in the same run, the same N moves on
# the X11 road through XTest, seen by an XInput2 client. Each move is
# stamped when it leaves for the remote and each motion when the client
# tells of it, on the same clock, for the time from the phone to the
# window. Prints one table of figures, never a verdict.
#
# Usage: bench/e2e/portal_end_to_end.sh BUILD_DIR [N] [RATE] [NOTIFY_BUILD_DIR]
#   RATE              also sends the N moves at RATE a second, as a finger
#                     would, after sending them as fast as the link takes them
#   NOTIFY_BUILD_DIR  a build made with -DQUILLFERN_EIS=OFF, whose
#                     application is measured on the Notify* road beside it
# Needs DISPLAY (an X server with XTEST, where the prompt shows), xdotool and
# the Debian packages scripts/lib/wayland-portal.sh names; without the
# desktop it says why and ends with status 77.
set -euo pipefail
build=$(cd "$1" && pwd)
count=${2:-10000}
rate=${3:-}
notify_build=${4:+$(cd "$4" && pwd)}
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

# The paces of each road: as fast as the link takes them (0), and RATE.
paces=(0 ${rate:+"$rate"})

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

# Each run adds "ROAD PACE FILE FROM START END STAMPS" to runs: where its
# observer's lines begin, the link's times and the file of send stamps.
runs=()
keep_stamps() {
  cp "$1/sent-stamps" "$work/stamps-${#runs[@]}"
  echo "$work/stamps-${#runs[@]}"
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
for pace in "${paces[@]}"; do
  from=$(grep -c . "$work/x11/motions")
  send_timed "$build" "$app_port" "$work/x11/moves.jsonl" "$work/x11" "$pace"
  wait_until_quiet "$work/x11/motions" 2
  runs+=("XTest $pace $work/x11/motions $from $sent_start $sent_end $(keep_stamps "$work/x11")")
done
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

# The application of BUILD on the desktop, at each pace. The link drains
# long before the portal has taken the moves, and a phone that leaves drops
# what still waits: the remote stays until the second click has come, or
# the client has said nothing for ten seconds.
portal_road() {
  local app_build=$1 road pace from
  start_app "$app_build" "$work/portal" DBUS_SESSION_BUS_ADDRESS="$(desktop_value DBUS_SESSION_BUS_ADDRESS)" \
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$(desktop_value XDG_CURRENT_DESKTOP)" WAYLAND_DISPLAY=
  wait_until 10 grep -q "input goes through the desktop's remote-desktop portal" "$work/portal/app.log" ||
    fail "the application did not take the portal's road: $(cat "$work/portal/app.log")"
  # The desktop asks its user once, at the first start; input before its
  # answer is dropped.
  wait_until 30 grep -q "the desktop allowed remote control" "$work/portal/app.log" ||
    fail "the desktop did not allow remote control: $(cat "$work/portal/app.log")"
  wait_until 5 grep -qx 1 "$approvals" || fail "the desktop did not ask its user once: $(cat "$approvals")"
  road=Notify*
  if grep -q "input goes over the desktop's EIS socket" "$work/portal/app.log"; then
    road=EIS
  fi
  for pace in "${paces[@]}"; do
    from=$(wc -l <"$work/portal/pointer")
    send_timed "$build" "$app_port" "$work/portal/moves.jsonl" "$work/portal" "$pace" \
      wait_until_quiet "$work/portal/pointer" 10 two_clicks_since "$from"
    runs+=("$road $pace $work/portal/pointer $from $sent_start $sent_end $(keep_stamps "$work/portal")")
  done
  stop_app
}
portal_road "$build"
if [ -n "$notify_build" ]; then
  portal_road "$notify_build"
fi

if [ -e /dev/uinput ]; then
  uinput_reason="nothing here watches a virtual device's motion"
else
  uinput_reason="/dev/uinput does not exist (no uinput module, and none can be loaded here)"
fi

python3 - "$count" "$stroke" "$uinput_reason" "${runs[@]}" <<'PY'
import statistics, sys

sent, stroke, uinput_reason = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
runs = [run.split() for run in sys.argv[4:]]
# A stroke: this many moves to the right, then as many back.
directions = [1] * stroke + [-1] * stroke
moves = sent // (2 * stroke) * 2 * stroke


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))]


def latency(values):
    if not values:
        return "-", "-"
    return f"{statistics.median(values):.2f} ms", f"{percentile(values, 0.99):.2f} ms"


def x11_figures(lines, stamps):
    # XInput2 raw motion carries no position: the Nth motion is the Nth move's.
    seen = [int(line) for line in lines if line.strip().isdigit()]
    delays = [(seen_at - sent_at) / 1e6 for seen_at, sent_at in zip(seen, stamps[:moves])]
    return len(seen), len(seen), delays, "motions as the X server reports them (XInput2 raw motion)"


def wayland_figures(lines, stamps):
    words = [line.split() for line in lines]
    presses = [i for i, each in enumerate(words) if each[1:3] == ["press", "left"]]
    if len(presses) < 2:
        return 0, 0, [], f"second click not seen ({len(presses)} of 2)"
    first = [float(x) for x in words[presses[0]][3:5]]
    second = [float(x) for x in words[presses[1]][3:5]]
    window = words[presses[0] + 1 : presses[1]]
    motions = [(int(each[0]), float(each[2])) for each in window if each[1] == "motion"]
    leaves = sum(1 for each in window if each[1] == "leave")
    # The moves' own stamps: after the two moves and the click before them.
    move_stamps = stamps[3 : 3 + moves]
    # How far one move takes the pointer in the window: the commonest step.
    moved = [abs(b[1] - a[1]) for a, b in zip(motions, motions[1:]) if b[1] != a[1]]
    unit = statistics.mode(moved) if moved else 1
    # Where each move takes the pointer; a motion is the move whose position
    # it shows, the first one after the last motion's, so that motions mutter
    # merged count every move they carry.
    position, path = first[0], []
    for index in range(moves):
        position += unit * directions[index % len(directions)]
        path.append(position)
    delays, reached = [], 0.0
    matched = -1
    previous = first[0]
    for seen_at, x in motions:
        reached += abs(x - previous) / unit
        previous = x
        for index in range(matched + 1, min(moves, matched + 1 + 2 * stroke)):
            if path[index] == x:
                matched = index
                delays.append((seen_at - move_stamps[index]) / 1e6)
                break
    off = (second[0] - first[0], second[1] - first[1])
    note = (f"second click off by {off[0]:g},{off[1]:g} px; {leaves} leave(s); "
            f"{len(motions) - len(delays)} motion(s) matched to no move")
    return len(motions), min(round(reached), moves), delays, note


print("| road | pace | moves sent | motions seen | moves that reached the window | touch to motion p50 "
      "| touch to motion p99 | link drained in | notes |")
print("|---|---|---|---|---|---|---|---|---|")
for number, (road, pace, path, start_line, link_start, link_end, stamps_path) in enumerate(runs):
    # A run's lines end where the next run on the same observer begins.
    ends = [int(later[3]) for later in runs[number + 1 :] if later[2] == path]
    with open(path) as f:
        lines = f.readlines()[int(start_line) : ends[0] if ends else None]
    with open(stamps_path) as f:
        stamps = [int(line) for line in f]
    if road == "XTest":
        seen, reached, delays, note = x11_figures(lines, stamps)
        road_name = "X11, XTest (Xvfb)"
    else:
        seen, reached, delays, note = wayland_figures(lines, stamps)
        road_name = f"Wayland, portal, {road}"
    p50, p99 = latency(delays)
    pace_name = "the link's" if float(pace) == 0 else f"{float(pace):g}/s"
    drained = float(link_end) - float(link_start)
    print(f"| {road_name} | {pace_name} | {moves:,} | {seen:,} | {reached:,} | {p50} | {p99} | {drained:.2f} s | {note} |")
print(f"| Wayland, uinput | not measurable on this machine | - | - | - | - | - | - | {uinput_reason} |")
PY
