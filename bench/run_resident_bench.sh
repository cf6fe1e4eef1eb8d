#!/bin/bash
# Resident footprint and idle CPU of Camlinq against bare Qt programs built
# with the same flags (bench_resident), 5 alternating pairs each, median ratio:
#  1. shown, against bench_bare_form (the main window's form alone: same
#     widgets, texts, fonts and resources) and bench_bare_window (an empty
#     window of the same size);
#  2. started with "-hide", against bench_bare_form -hide (the form built,
#     never shown).
# The baselines run without the OpenGL driver, as Camlinq does by itself.
#   bench/run_resident_bench.sh <build-dir> [pairs]
# Runs on a private Xvfb display, with a fresh HOME, inside the network lab
# and a private PID namespace (see run_startup_bench.sh).
set -eu
build=${1:?usage: run_resident_bench.sh <build-dir> [pairs]}
pairs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bin="$(realpath "$build")/bin"
for b in bench_resident bench_bare_form bench_bare_window Camlinq; do
    [ -x "$bin/$b" ] || { echo "build $b first" >&2; exit 1; }
done

source "$here/xvfb.sh"
start_xvfb

mkdir -p "$work/home/run" "$work/home/Documents" && chmod 700 "$work/home/run"
export DISPLAY=":$display" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
       XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
       XDG_RUNTIME_DIR="$work/home/run" XDG_DOCUMENTS_DIR="$work/home/Documents" QT_QPA_PLATFORM=xcb \
       QT_XCB_GL_INTEGRATION=none
status=0
run() {
    "$lab" -q -t 900 -- unshare -p -f --mount-proc "$bin/bench_resident" --pairs "$pairs" "$@" \
        --app "$bin/Camlinq" || status=1
}
run --label "Camlinq shown against bench_bare_form" --bare "$bin/bench_bare_form"
run --label "Camlinq shown against bench_bare_window" --bare "$bin/bench_bare_window"
run --hidden --label "Camlinq -hide against bench_bare_form -hide" --bare "$bin/bench_bare_form"
exit $status
