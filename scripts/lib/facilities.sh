# Starts the facilities that the tests observe, each private to this run, and
# stops them when the calling script exits. Source it; then call
# start_facilities.

facility_pids=()
facility_dirs=()
facility_undo=()

# Daemons that fork away are not children of this shell, so `wait` cannot
# tell when they are gone.
wait_for_exit() {
  local pid=$1 tries
  for tries in $(seq 1 50); do
    if ! kill -0 "$pid" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "warning: process $pid did not stop" >&2
}

stop_facilities() {
  local i pid dir undo
  # Last started, first stopped: avahi-daemon must not outlive its bus.
  for ((i = ${#facility_pids[@]} - 1; i >= 0; i--)); do
    pid=${facility_pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || wait_for_exit "$pid"
  done
  for dir in "${facility_dirs[@]}"; do
    rm -rf "$dir"
  done
  for undo in "${facility_undo[@]}"; do
    $undo || echo "warning: could not undo: $undo" >&2
  done
}

wait_for() {
  local what=$1; shift
  local tries
  for tries in $(seq 1 100); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "error: $what did not start" >&2
  return 1
}

# A display number that no other X server holds on this machine.
free_display() {
  local n
  for n in $(seq 99 199); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

start_xvfb() {
  local n
  n=$(free_display)
  # -noreset keeps the pointer position and the keyboard layout when the last
  # client disconnects between two tests.
  Xvfb ":$n" -screen 0 1280x800x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  facility_pids+=("$!")
  export DISPLAY=":$n"
  wait_for "Xvfb on $DISPLAY" xdpyinfo -display "$DISPLAY"
  setxkbmap -display "$DISPLAY" us
}

system_bus_answers() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId
}

# avahi-daemon and its clients meet on the system bus. A bus that already
# answers is used as it is; a host without one (a container, or the private
# host of ./scripts/test) gets one that lives as long as this run. The session
# bus's rules serve: every test process runs as the user who started it, and
# the system rules would have the bus switch to a user that a private host
# does not know.
start_system_bus() {
  if system_bus_answers >/dev/null 2>&1; then
    return 0
  fi
  mkdir -p /run/dbus
  facility_pids+=("$(dbus-daemon --session --address=unix:path=/run/dbus/system_bus_socket \
    --fork --print-pid --nopidfile)")
  wait_for "the system D-Bus" system_bus_answers
}

avahi_answers() {
  avahi-browse --all --terminate --parsable
}

# avahi-daemon on loopback only, so that nothing the tests publish reaches the
# network. It is the machine's one avahi-daemon (its pid file and bus name
# are fixed), so one already running is an error rather than something to
# take over: it may be announcing on every interface.
start_avahi() {
  local dir
  start_system_bus
  if avahi-daemon --check 2>/dev/null; then
    echo "error: an avahi-daemon is already running (pid $(cat /run/avahi-daemon/pid 2>/dev/null));" \
      "stop it so that the tests can run their own on loopback" >&2
    return 1
  fi
  # Multicast DNS on loopback needs the interface to accept multicast, which
  # lo does not by default. The private host has its own lo; a shared one is
  # put back as it was.
  if ! ip link show lo | grep -q MULTICAST; then
    ip link set lo multicast on
    facility_undo+=("ip link set lo multicast off")
  fi
  dir=$(mktemp -d /tmp/quillfern-avahi.XXXXXX)
  facility_dirs+=("$dir")
  # Other mDNS stacks stay allowed: one test runs a second avahi-daemon on a
  # private bus to watch a daemon restart, and it shares port 5353.
  cat >"$dir/avahi-daemon.conf" <<'CONF'
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
disallow-other-stacks=no

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no

[reflector]
enable-reflector=no
CONF
  # It stays root and unconfined: on the private host, the user it would
  # switch to does not exist.
  avahi-daemon --file="$dir/avahi-daemon.conf" --daemonize --no-drop-root --no-chroot
  wait_for "avahi-daemon's pid file" test -s /run/avahi-daemon/pid
  facility_pids+=("$(cat /run/avahi-daemon/pid)")
  wait_for "avahi-daemon" avahi_answers
}

# shellcheck source=pulseaudio.sh
source "$(dirname "${BASH_SOURCE[0]}")/pulseaudio.sh"

start_facilities() {
  trap stop_facilities EXIT
  start_xvfb
  # A user who is not root has no private host only where the machine gives
  # no user namespaces; the system bus and avahi-daemon then stay out of
  # reach, and the tests that need them say so.
  if [ "$(id -u)" -eq 0 ]; then
    start_avahi
  else
    echo "warning: not root and no private host: the discovery tests will be skipped" >&2
  fi
  start_pulseaudio
  # Child scripts use these instead of starting their own.
  export QUILLFERN_FACILITIES_STARTED=1
}
