# Shell functions the end-to-end benchmarks share: run the real application,
# let a phone past its prompt as the user would, and time a stream of
# messages sent by quillfern-remote. Source it; it needs DISPLAY (the prompt
# shows there), xdotool and python3.

# Starts the real application in the background with its home in FOLDER and
# any NAME=value given after it; sets app_pid and app_port, and leaves its
# output in FOLDER/app.log.
start_app() {
  local build=$1 home=$2
  shift 2
  app_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  env HOME="$home" XDG_DATA_HOME="$home/data" QUILLFERN_PORT="$app_port" "$@" "$build/src/app/quillfern" \
    >"$home/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 100); do grep -q "listening on port" "$home/app.log" && break; sleep 0.1; done
}

# Stops a background process of this shell, if PID names one. It ends by the
# signal, so its status says nothing: ignored, lest it become the caller's.
stop_background() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

stop_app() {
  stop_background "${app_pid:-}"
  app_pid=
}

# Allows the next invitation as a user would, by keyboard on the prompt. The
# prompt counts Alt+A only once it has been in front for a second, so the
# key goes again until the prompt has gone.
approve() {
  local window=""
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  for _ in $(seq 1 50); do
    xdotool windowfocus --sync "$window" key --clearmodifiers alt+a 2>/dev/null || return 0
    sleep 0.3
    xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null | grep -qx "$window" || return 0
  done
}

# COUNT "move" messages, or the fewer that make whole strokes: STEPS to the
# right and as many back, one by default, so that the pointer ends where it
# began.
moves() {
  python3 - "$1" "${2:-1}" <<'PY'
import sys
n, steps = int(sys.argv[1]), int(sys.argv[2])
stroke = '{"type":"move","dx":2,"dy":0}\n' * steps + '{"type":"move","dx":-2,"dy":0}\n' * steps
sys.stdout.write(stroke * (n // (2 * steps)))
PY
}

# quillfern-remote joining the application on PORT, with the messages of its
# input; its replies and its log go to FOLDER.
remote() {
  "$1/tools/remote/quillfern-remote" --host 127.0.0.1 --port "$2" --name benchmark --wait-replies 1 \
    >"$3/replies" 2>"$3/remote.log"
}

# The lines of FILE, at RATE a second once the remote is let in when RATE is
# given (0: as fast as the remote takes them, each line stamped in
# FOLDER/sent-stamps); then whatever the rest of the arguments run, which
# keeps the remote's input open, and the remote with it, until it ends.
feed() {
  local file=$1 folder=$2 rate=$3 here
  here=$(dirname "${BASH_SOURCE[0]}")
  shift 3
  if [ -n "$rate" ]; then
    python3 "$here/pace_lines.py" "$rate" "$folder/remote.log" "$folder/sent-stamps" <"$file"
  else
    cat "$file"
  fi
  "$@"
}

# Sends the messages of FILE, one a line, through remote, whose last message
# the application must answer, and sets sent_start and sent_end to the seconds
# at which the remote was let in and at which that answer came: the in-order
# link makes the span the time to drain them all. With RATE, the lines go out
# at that many a second; without it, as fast as the link takes them. A
# command after RATE holds the remote on the link until it ends.
send_timed() {
  local build=$1 port=$2 file=$3 folder=$4 rate=${5:-} remote_pid approver_pid
  shift $(($# < 5 ? $# : 5))
  : >"$folder/remote.log"
  : >"$folder/replies"
  feed "$file" "$folder" "$rate" "$@" | remote "$build" "$port" "$folder" &
  remote_pid=$!
  # In the background: it goes on until the prompt has gone, while the clock
  # must start when the remote is let in.
  approve &
  approver_pid=$!
  # The remote says "accepted" once approved, when its first message goes out.
  for _ in $(seq 1 2000); do grep -q "accepted" "$folder/remote.log" 2>/dev/null && break; sleep 0.005; done
  sent_start=$(date +%s.%N)
  while [ ! -s "$folder/replies" ] && kill -0 "$remote_pid" 2>/dev/null; do sleep 0.002; done
  sent_end=$(date +%s.%N)
  wait "$remote_pid"
  wait "$approver_pid"
}
