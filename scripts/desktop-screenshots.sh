#!/bin/bash
# Pictures of Camlinq on a plain Linux desktop for the docs: the real binary
# under Xvfb with the openbox window manager, searching the lab's demo
# cameras. One picture per case: 1x and 2x (Xft.dpi 192), a dark qt5ct
# palette, a refused write ("Unauthorized") and the crash dialog.
# The app binds its ports and searches, so it runs inside the network lab, in
# a private PID and IPC namespace so a Camlinq the user has open does not
# refuse the start.
# Usage: scripts/desktop-screenshots.sh [OUT_DIR]   (default docs/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=$(realpath -m "${1:-$root/docs}")
bin="${BUILD_DIR:-$root/build}/bin"

if [ -z "${CAMLINQ_DESKTOP_SHOT_INNER:-}" ]; then
    exec env CAMLINQ_DESKTOP_SHOT_INNER=1 "$root/tests/lab/lab.sh" -q --timeout 400 -c "$root/tests/lab/demo.json" -- \
        "$root/cmake/run-isolated.sh" unshare --pid --fork --mount-proc --ipc -- bash "$0" "$out"
fi

unset QT_QPA_PLATFORM
export TMPDIR="$HOME"
mkdir -p "$out"
pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
app=""
trap 'kill "$app" 2>/dev/null || true; stop_all' EXIT

# start_desktop WIDTH HEIGHT DPI: a fresh X server with openbox.
start_desktop() {
    rm -f "$HOME/display"
    # -dpi: the physical size a high-density monitor reports, from which Qt takes its scale.
    Xvfb -displayfd 5 -nolisten tcp -dpi "$3" -screen 0 "$1x$2x24" 5>"$HOME/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$HOME/display")"
    echo "Xft.dpi: $3" | xrdb -merge
    xsetroot -solid '#5a6b7c'
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}

# start_app [ARGS]: Camlinq shown, its window id in $win.
start_app() {
    "$bin/Camlinq" "$@" >>"$HOME/camlinq.out" 2>&1 &
    app=$!
    win=""
    for _ in $(seq 150); do
        win=$(xdotool search --onlyvisible --name '^Camlinq$' 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "desktop-screenshots: no window" >&2; cat "$HOME/camlinq.out" >&2; exit 1; }
    xdotool windowmove "$win" 40 30
    sleep 1
}

# click X Y [BUTTON]: at form coordinates (891 x 664), scaled by $scale.
click() {
    xdotool mousemove --window "$win" $(($1 * scale)) $(($2 * scale)) click "${3:-1}"
    sleep 0.3
}

search_and_select() {
    click 320 55   # Search
    sleep 6.5
    click 300 ${1:-190}  # a row of the table
    sleep 0.5
}

login() {
    click 110 605
    xdotool type --delay 20 "$1"
    click 280 605
    xdotool type --delay 20 "$2"
}

shot() {
    sleep 2
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out/$1"
    echo "desktop-screenshots: wrote $out/$1"
}

# The app ends before its X server: a lost display would look like a crash.
quit_app() {
    "$bin/camlinq-cli" quit >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    stop_all
}

scale=1
start_desktop 980 740 96
start_app
search_and_select
shot desktop-1x.png
# A refused write: the whole "Unauthorized" shows in the Status column.
login admin wrong-password
click 790 615  # Apply
sleep 2
shot desktop-unauthorized.png
quit_app

# High density: Xft.dpi 192 scales the whole form.
scale=2
start_desktop 1880 1420 192
start_app
search_and_select
shot desktop-2x.png
quit_app

# A dark palette from qt5ct.
scale=1
mkdir -p "$XDG_CONFIG_HOME/qt5ct"
cat >"$XDG_CONFIG_HOME/qt5ct/qt5ct.conf" <<EOF
[Appearance]
color_scheme_path=/usr/share/qt5ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF
start_desktop 980 740 96
QT_QPA_PLATFORMTHEME=qt5ct start_app
search_and_select
shot desktop-dark.png
quit_app

# The crash dialog, as the run after a crash shows it. A hidden start shows it
# alone: a second window over the 891 x 664 one stays black under Xvfb (the
# same with a plain Qt program), so the boxes and the About box are not shot.
log_dir="$HOME/Documents/Orlu/Log/Camlinq"
mkdir -p "$log_dir"
: >"$log_dir/crash"
start_desktop 640 400 96
"$bin/Camlinq" -hide >>"$HOME/camlinq.out" 2>&1 &
app=$!
for _ in $(seq 100); do xdotool search --onlyvisible --name '^OrluCamlinq$' >/dev/null 2>&1 && break; sleep 0.1; done
shot desktop-crash.png
quit_app
