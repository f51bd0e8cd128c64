# Starts the facilities that the tests observe, each private to this run, and
# stops them when the calling script exits. Source it; then call
# start_facilities.

facility_pids=()
facility_dirs=()

stop_facilities() {
  local pid dir
  for pid in "${facility_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${facility_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  for dir in "${facility_dirs[@]}"; do
    rm -rf "$dir"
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

start_facilities() {
  trap stop_facilities EXIT
  start_xvfb
}
