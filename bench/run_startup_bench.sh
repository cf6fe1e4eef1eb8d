#!/bin/bash
# Start-up benchmark: exec -> window mapped for Camlinq against bare Qt
# windows built with the same flags, 10 alternating pairs each, median ratio:
#  1. bench_bare_form: the main window's form alone (same widgets, fonts and
#     resources) without any of the application's work;
#  2. bench_bare_window: an empty window of the same size and title;
# then both again with the OpenGL driver left out of all three programs.
#   bench/run_startup_bench.sh <build-dir> [pairs]
# Runs on a private Xvfb display, with a fresh HOME, inside the network lab
# (no search is started, but the app's sockets stay off this machine's
# network) and in a private PID namespace, so a Camlinq the user has open
# does not make the app refuse to start.
set -eu
build=${1:?usage: run_startup_bench.sh <build-dir> [pairs]}
pairs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bin="$(realpath "$build")/bin"
for b in bench_startup bench_bare_form bench_bare_window Camlinq; do
    [ -x "$bin/$b" ] || { echo "build $b first" >&2; exit 1; }
done

source "$here/xvfb.sh"
start_xvfb

mkdir -p "$work/home/run" "$work/home/Documents" && chmod 700 "$work/home/run"
export DISPLAY=":$display" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
       XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
       XDG_RUNTIME_DIR="$work/home/run" XDG_DOCUMENTS_DIR="$work/home/Documents" QT_QPA_PLATFORM=xcb
status=0
for bare in bench_bare_form bench_bare_window; do
    "$lab" -q -t 600 -- unshare -p -f --mount-proc "$bin/bench_startup" --pairs "$pairs" \
        --label "Camlinq against $bare" --bare "$bin/$bare" --app "$bin/Camlinq" || status=1
done
# Like for like: the baselines skip the OpenGL driver too, as Camlinq does by
# itself, so what is left is the application's own work.
for bare in bench_bare_form bench_bare_window; do
    QT_XCB_GL_INTEGRATION=none "$lab" -q -t 600 -- unshare -p -f --mount-proc "$bin/bench_startup" \
        --pairs "$pairs" --label "Camlinq against $bare, both without the OpenGL driver" --bare "$bin/$bare" \
        --app "$bin/Camlinq" || status=1
done
exit $status
