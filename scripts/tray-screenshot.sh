#!/bin/bash
# Picture of Camlinq's tray icon with its menu open, in a real tray host
# (trayer) under Xvfb, for the docs. The app binds its ports at start, so it
# runs inside the network lab, and in a private PID and IPC namespace so a
# Camlinq the user has open does not refuse the start.
# Usage: scripts/tray-screenshot.sh [OUT.png]   (default docs/screenshot-tray.png)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$(realpath -m "${1:-$root/docs/screenshot-tray.png}")
bin="${BUILD_DIR:-$root/build}/bin"

if [ -z "${CAMLINQ_TRAY_SHOT_INNER:-}" ]; then
    exec env CAMLINQ_TRAY_SHOT_INNER=1 "$root/tests/lab/lab.sh" -q --timeout 60 -- \
        "$root/cmake/run-isolated.sh" unshare --pid --fork --mount-proc --ipc -- bash "$0" "$out"
fi

unset QT_QPA_PLATFORM
export TMPDIR="$HOME"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
Xvfb -displayfd 5 -nolisten tcp -wr -screen 0 480x110x24 5>"$HOME/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$HOME/display")"
trayer --edge top --align right --widthtype percent --width 100 --height 28 --SetDockType true \
    --transparent false --tint 0xd8dce4 --expand false --padding 4 >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$bin/Camlinq" -hide >"$HOME/camlinq.out" 2>&1 &
pids+=($!)

icon=""
for _ in $(seq 100); do
    icon=$(xwininfo -root -tree | awk '/\("Camlinq" "Camlinq"\)/ && !/ 891x664\+/ {print $1; exit}')
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || { echo "tray-screenshot: the tray icon did not appear" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out"
"$bin/camlinq-cli" quit
echo "tray-screenshot: wrote $out"
