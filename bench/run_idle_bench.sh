#!/bin/bash
# Idle benchmark: Camlinq shown and hidden for 30 s against a bare Qt window
# with text (bench_bare_resident) and a bare tray icon, side by side: CPU,
# wake-ups and RSS per minute, as ratios, with the limits they must keep.
#   bench/run_idle_bench.sh <build-dir> [seconds]
# On a private Xvfb with a tray host (trayer), inside the network lab (the
# app's sockets stay off this machine's network) and a private PID namespace.
set -eu
build=${1:?usage: run_idle_bench.sh <build-dir> [seconds]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bin="$(realpath "$build")/bin"
for b in bench_bare_resident Camlinq; do
    [ -x "$bin/$b" ] || { echo "build $b first" >&2; exit 1; }
done
for tool in Xvfb trayer python3; do
    command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
stop_display() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
    pids=()
}
trap 'stop_display; rm -rf "$work"' EXIT

# A display and tray host of their own for each mode: the tray host does not
# always outlive the icons that come and go.
start_display() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
    trayer --edge top --align right --widthtype request --height 28 --SetDockType true > /dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

status=0
for mode in shown hidden; do
    start_display
    "$lab" -q -t $((seconds + 120)) -- unshare -p -f --mount-proc python3 "$here/idle_bench.py" \
        --app "$bin/Camlinq" --bare "$bin/bench_bare_resident" --seconds "$seconds" --mode "$mode" || status=1
    stop_display
done
exit $status
