# Starts a PulseAudio server private to this run, with a null sink named
# test_sink as its default sink. Source it after facilities.sh, whose
# facility_pids, facility_dirs and wait_for it uses, then call
# start_pulseaudio. It exports XDG_RUNTIME_DIR, where libpulse and pactl find
# the server's socket, and PULSE_COOKIE, which keeps the clients' cookie out
# of HOME.

start_pulseaudio() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-pulse.XXXXXX")
  chmod 700 "$dir"
  facility_dirs+=("$dir")
  export XDG_RUNTIME_DIR=$dir
  export PULSE_COOKIE=$dir/config/pulse/cookie

  # -n skips the default script, which would look for sound cards and desktop
  # services; the socket of the native protocol is all the tests need. Run as
  # root, PulseAudio only warns. HOME and XDG_CONFIG_HOME keep its cookie and
  # state in the private folder. It stays in the foreground so that its pid is
  # the one stop_facilities signals.
  HOME=$dir XDG_CONFIG_HOME=$dir/config pulseaudio -n --daemonize=no --system=false \
    --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target=stderr \
    --load=module-native-protocol-unix >"$dir/log" 2>&1 &
  facility_pids+=("$!")
  if ! wait_for "PulseAudio in $dir" pactl info; then
    cat "$dir/log" >&2
    return 1
  fi
  pactl load-module module-null-sink sink_name=test_sink >/dev/null
  pactl set-default-sink test_sink
}
