#!/usr/bin/env bash
# Measures the whole road of a phone's events: N "move" events from
# quillfern-remote through TLS and the WebSocket into the real application and
# out to the X server, beside the plain XTest floor posting the same N motions
# to the same server in the same run; then the round trip of
# "requestMediaState", alone and beside a stream of moves; the cost of the
# parsing and dispatch per event; and what the idle application costs.
# Prints one table of figures, never a verdict.
#
# Usage: bench/e2e/link_end_to_end.sh BUILD_DIR [N] [REQUESTS] [IDLE_SECONDS]
# Needs DISPLAY (an X server with XTEST), xdotool and Debian's python3-websockets.
set -euo pipefail
build=$(cd "$1" && pwd)
count=${2:-100000}
requests=${3:-2000}
idle_seconds=${4:-60}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=phone_link.sh
source "$here/phone_link.sh"

home=$(mktemp -d)
cleanup() {
  stop_app
  rm -rf "$home"
}
trap cleanup EXIT

start_app "$build" "$home"
port=$app_port

# CPU seconds the application spends over IDLE_SECONDS, and its peak
# resident memory by the end of them.
cpu_seconds() {
  awk -v ticks="$(getconf CLK_TCK)" '{ print ($14 + $15) / ticks }' "/proc/$app_pid/stat"
}
peak_kib() {
  awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status"
}
measure_idle() {
  local before
  before=$(cpu_seconds)
  sleep "$idle_seconds"
  echo "$(awk -v a="$before" -v b="$(cpu_seconds)" 'BEGIN { printf "%.3f", b - a }') $(peak_kib)"
}
idle_alone=$(measure_idle)

moves=$home/moves.jsonl
{
  moves "$count"
  echo '{"type":"requestMediaState"}'
} >"$moves"
send_timed "$build" "$port" "$moves" "$home"

floor=$("$build/bench/x11/xtest_floor" "$count")
rtt_idle=$( (/usr/bin/python3 "$here/media_state_rtt.py" --port "$port" --count "$requests") & sleep 0.5; approve; wait)
rtt_busy=$( (/usr/bin/python3 "$here/media_state_rtt.py" --port "$port" --count "$requests" --stream-rate 1000) &
  sleep 0.5; approve; wait)

# A phone that joins and says nothing, held while the application idles.
/usr/bin/python3 "$here/hold_idle_client.py" --port "$port" --seconds $((idle_seconds + 30)) >"$home/quiet.log" 2>&1 &
quiet_pid=$!
sleep 0.5
approve
for _ in $(seq 1 200); do grep -q joined "$home/quiet.log" && break; sleep 0.05; done
idle_with_client=$(measure_idle)
kill "$quiet_pid" 2>/dev/null || true

# Nanoseconds per event of reading a "move" and of dispatching it to a
# backend that does nothing, from the micro-benchmarks.
micro() {
  "$1" --benchmark_filter="^$2\$" --benchmark_format=csv 2>/dev/null | awk -F, -v name="\"$2\"" '$1 == name { print $3 }'
}
decode_ns=$(micro "$build/bench/protocol/bench_protocol" BM_ReadInputEventMove)
dispatch_ns=$(micro "$build/bench/control/bench_dispatcher" BM_HandleEventMove)

python3 - "$count" "$sent_start" "$sent_end" "$floor" "$rtt_idle" "$rtt_busy" "$decode_ns" "$dispatch_ns" \
  "$idle_seconds" "$idle_alone" "$idle_with_client" <<'PY'
import re, sys
count = int(sys.argv[1])
seconds = float(sys.argv[3]) - float(sys.argv[2])
end_to_end = count / seconds
floor_text = sys.argv[4]
numbers = [float(x) for x in re.findall(r"([0-9][0-9.]*)\s*events/s", floor_text)]
post_only, with_query = (numbers + [float("nan"), float("nan")])[:2]
p50, p99 = (float(x) for x in sys.argv[5].split())
busy50, busy99 = (float(x) for x in sys.argv[6].split())
decode_ns, dispatch_ns = float(sys.argv[7] or "nan"), float(sys.argv[8] or "nan")
idle = sys.argv[9]
alone_cpu, alone_peak = sys.argv[10].split()
client_cpu, client_peak = sys.argv[11].split()
print(f"| measure | value |")
print(f"|---|---|")
print(f"| end to end, {count} moves | {end_to_end:,.0f} events/s |")
print(f"| XTest floor, posting only | {post_only:,.0f} events/s (floor / end to end {post_only / end_to_end:.2f}) |")
print(f"| XTest floor, query before each post | {with_query:,.0f} events/s (floor / end to end {with_query / end_to_end:.2f}) |")
print(f"| requestMediaState round trip, alone | p50 {p50:.2f} ms, p99 {p99:.2f} ms |")
print(f"| requestMediaState round trip, beside 1 000 moves/s | p50 {busy50:.2f} ms, p99 {busy99:.2f} ms |")
print(f"| reading one \"move\" | {decode_ns:,.0f} ns |")
print(f"| handleEvent \"move\", backend doing nothing | {dispatch_ns:,.0f} ns |")
print(f"| idle {idle} s, no phone | {float(alone_cpu):.2f} CPU s, peak {int(alone_peak) / 1024:.1f} MiB resident |")
print(f"| idle {idle} s, one quiet phone | {float(client_cpu):.2f} CPU s, peak {int(client_peak) / 1024:.1f} MiB resident |")
PY
