#!/bin/bash
# The picture of the window's commissioning marks for the docs: the real
# binary under Xvfb with openbox, searching the lab's commissioning cameras
# (tests/lab/commissioning.json) with [Check] MarkProblems and
# ListOtherNetworks on, sorted by IPv4 address downwards, a tool tip open.
# Inside the network lab, in a private PID and IPC namespace, like
# desktop-screenshots.sh (root).
# Usage: scripts/check-screenshot.sh [OUT_FILE]   (default docs/screenshot-check.png)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$(realpath -m "${1:-$root/docs/screenshot-check.png}")
bin="${BUILD_DIR:-$root/build}/bin"

if [ -z "${CAMLINQ_CHECK_SHOT_INNER:-}" ]; then
    exec env CAMLINQ_CHECK_SHOT_INNER=1 "$root/tests/lab/lab.sh" -q --timeout 120 \
        -c "$root/tests/lab/commissioning.json" -- \
        "$root/cmake/run-isolated.sh" unshare --pid --fork --mount-proc --ipc -- bash "$0" "$out"
fi

unset QT_QPA_PLATFORM
export TMPDIR="$HOME"
mkdir -p "$(dirname "$out")" "$XDG_DATA_HOME/Camlinq"
printf '[Check]\nMarkProblems=true\nListOtherNetworks=true\n' >"$XDG_DATA_HOME/Camlinq/setting.ini"
pids=()
app=""
stop_all() {
    local p
    [ -z "$app" ] || { "$bin/camlinq-cli" quit >/dev/null 2>&1 || kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_all EXIT

rm -f "$HOME/display"
Xvfb -displayfd 5 -nolisten tcp -dpi 96 -screen 0 980x740x24 5>"$HOME/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$HOME/display")"
echo "Xft.dpi: 96" | xrdb -merge
xsetroot -solid '#5a6b7c'
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$bin/Camlinq" >>"$HOME/camlinq.out" 2>&1 &
app=$!
win=""
for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --name '^Camlinq$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "check-screenshot: no window" >&2; cat "$HOME/camlinq.out" >&2; exit 1; }
xdotool windowmove "$win" 40 30
sleep 1
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.4; }
click 320 55     # Search
sleep 6.5
click 690 165    # IPv4 Address header: up
click 690 165    # and down: the cameras of other networks first
click 300 190    # the first row: a camera of another network, selected
xdotool mousemove --window "$win" 520 340   # over the sixth row
sleep 2.5        # the tool tip
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out"
echo "check-screenshot: wrote $out"
