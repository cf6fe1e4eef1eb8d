#!/bin/bash
# Pictures for the docs of the window's feedback and habits: the empty table
# in words, the row after a written change, the table's context menu with the
# check markers' switches, and the About box in a light and a dark palette.
# The real binary under Xvfb (no window manager), inside the network lab (the demo
# cameras, plus a third adapter with none), in a private PID and IPC
# namespace, as desktop-screenshots.sh (root).
# Usage: scripts/feedback-screenshots.sh [OUT_DIR]   (default docs/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$(realpath -m "${1:-$root/docs}")
bin="${BUILD_DIR:-$root/build}/bin"

if [ -z "${CAMLINQ_FEEDBACK_SHOT_INNER:-}" ]; then
    exec env CAMLINQ_FEEDBACK_SHOT_INNER=1 "$root/tests/lab/lab.sh" -q --timeout 300 -c "$root/tests/lab/demo.json" \
        -a 10.77.0.1/24 -a 10.88.0.1/24 -a 10.99.0.1/24 -- \
        "$root/cmake/run-isolated.sh" unshare --pid --fork --mount-proc --ipc -- bash "$0" "$out"
fi

unset QT_QPA_PLATFORM
export TMPDIR="$HOME"
mkdir -p "$out"
pids=()
app=""
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'kill "$app" 2>/dev/null || true; stop_all' EXIT

start_desktop() {
    rm -f "$HOME/display"
    Xvfb -displayfd 5 -nolisten tcp -dpi 96 -screen 0 1240x740x24 5>"$HOME/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$HOME/display")"
    echo "Xft.dpi: 96" | xrdb -merge
    xsetroot -solid '#5a6b7c'
    # No window manager: the pictures need no frames.
    sleep 0.5
}

start_app() {
    "$bin/Camlinq" "$@" >>"$HOME/camlinq.out" 2>&1 &
    app=$!
    win=""
    for _ in $(seq 150); do
        win=$(xdotool search --onlyvisible --name '^Camlinq$' 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "feedback-screenshots: no window" >&2; cat "$HOME/camlinq.out" >&2; exit 1; }
    xdotool windowmove "$win" 40 30
    sleep 1
}

click() {
    xdotool mousemove --window "$win" "$1" "$2" click "${3:-1}"
    sleep 0.4
}

# adapter N: the drop-down's entry N (0 first).
adapter() {
    click 150 55
    xdotool key Home
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
    sleep 0.3
}

search() {
    click 320 55
    sleep 6.5
}

# shot FILE [LEFT TOP WIDTH HEIGHT]: the screen, or that part of it.
shot() {
    sleep 1.5
    if [ $# -gt 1 ]; then
        xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$2" -top "$3" -width "$4" -height "$5" | pnmtopng >"$out/$1"
    else
        xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$1"
    fi
    echo "feedback-screenshots: wrote $out/$1"
}

quit_app() {
    "$bin/camlinq-cli" quit >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    stop_all
}

# The About box alone, the main window moved out of the way.
about_shot() {
    click 839 30
    sleep 1
    xdotool windowmove "$win" 2000 2000
    local about
    about=$(xdotool search --onlyvisible --name '^About$' | head -1)
    xdotool windowmove "$about" 40 30
    shot "$1" 40 30 345 390
}

start_desktop
start_app
# No camera behind the third adapter: the table says so.
adapter 2
search
shot feedback-empty.png 30 20 911 684
# A change written to the first camera: its row says how it answered and is selected again.
adapter 0
search
click 300 190
click 110 605
xdotool type --delay 20 admin
click 280 605
xdotool type --delay 20 admin
click 790 615
sleep 13
shot feedback-applied.png 30 20 911 684
# The check markers' switches in the table's context menu, one of them on.
click 400 300 3
sleep 0.5
xdotool key Down Down Return
search
# Opened at the table's right edge: one over the middle of the window was left black under Xvfb.
click 850 300 3
shot table-menu.png 30 20 1140 684
xdotool key Escape
about_shot about-light.png
quit_app

mkdir -p "$XDG_CONFIG_HOME/qt5ct"
cat >"$XDG_CONFIG_HOME/qt5ct/qt5ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt5ct/colors/darker.conf
custom_palette=true
style=Fusion
CONF
start_desktop
QT_QPA_PLATFORMTHEME=qt5ct start_app
about_shot about-dark.png
quit_app
