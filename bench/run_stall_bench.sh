#!/bin/bash
# Event-loop stalls with a big list (bench_stall): the window listing other
# networks with its check marks on searches and fills its table with CAMERAS
# cameras, then a connected page asks for the device list; against a bare
# window with an empty table, shown for as long. The longest gap of a 5 ms
# timer on the GUI thread (waits for a CPU left out), alternating runs,
# medians and their ratio.
#   bench/run_stall_bench.sh <build-dir> [cameras] [rounds]
# Inside the network lab and a private PID namespace (the bridge's port is
# the run's own), fresh HOME, offscreen platform.
set -eu
build=${1:?usage: run_stall_bench.sh <build-dir> [cameras] [rounds]}
cameras=${2:-8000}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bin="$(realpath "$build")/bin"
[ -x "$bin/bench_stall" ] || { echo "build bench_stall first" >&2; exit 1; }

if [ "${CAMLINQ_LAB:-}" != 1 ]; then
    exec "$lab" -q -t 900 -- unshare -p -f --mount-proc "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/run" "$work/home/Documents" && chmod 700 "$work/home/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/run" \
       XDG_DOCUMENTS_DIR="$work/home/Documents" QT_QPA_PLATFORM=offscreen
unset CAMLINQ_UPDATE_SERVER CAMLINQ_WEB_PORT

bare=() window=() page=()
for r in $(seq "$rounds"); do
    out=$("$bin/bench_stall" bare 12)
    echo "round $r: $(grep '^stall' <<< "$out")"
    bare+=($(sed -n 's/^result bare //p' <<< "$out"))
    out=$("$bin/bench_stall" app "$cameras")
    grep '^stall' <<< "$out" | sed "s/^/round $r: /"
    read -r w p < <(sed -n 's/^result window \([0-9]*\) page \([0-9]*\)/\1 \2/p' <<< "$out")
    window+=("$w")
    page+=("$p")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
b=$(median "${bare[@]}")
w=$(median "${window[@]}")
p=$(median "${page[@]}")
awk -v b="$b" -v w="$w" -v p="$p" -v n="$cameras" -v r="$rounds" 'BEGIN {
    d = b > 0 ? b : 1
    printf "longest stall at %d cameras, median of %d: bare window %d ms; window search and table %d ms (ratio %.2f, limit 16 ms: %s); page list %d ms (ratio %.2f, limit 16 ms: %s)\n",
        n, r, b, w, w / d, w <= 16 ? "ok" : "OVER", p, p / d, p <= 16 ? "ok" : "OVER" }'
