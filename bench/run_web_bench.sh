#!/bin/bash
# Web round-trip benchmark: the page's "CheckVersion" (no update server set,
# so answered with "Download_cfg_Fail") through core.receiveText ->
# core.sendText of Camlinq, against a raw QWebSocket echo server and a bare
# QWebChannel server (bench_web_echo, built by the same build), from a Node
# client using the qwebchannel.js the build copies out of Qt:
#  - wall time per round trip: the servers in turn, `rounds` rounds of
#    `requests` round trips each, median round trip per round, median of the
#    rounds' ratios against the bare QWebChannel server;
#  - instructions per request (callgrind, when valgrind is installed): each
#    server under callgrind, counters zeroed after a warm-up, dumped after
#    the requests; the whole process, event loop included.
#   bench/run_web_bench.sh <build-dir> [rounds] [requests]
# Runs inside the network lab (the app's sockets stay off this machine's
# network, its fixed port is its own) and a private PID namespace, with a
# fresh HOME; Camlinq runs hidden on the offscreen platform.
set -eu
build=${1:?usage: run_web_bench.sh <build-dir> [rounds] [requests]}
rounds=${2:-5}
requests=${3:-2000}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
build=$(realpath "$build")
bin="$build/bin"
qwebchannel="$build/web/page/qwebchannel.js"
for f in "$bin/bench_web_echo" "$bin/Camlinq" "$qwebchannel"; do
    [ -e "$f" ] || { echo "build $f first" >&2; exit 1; }
done
command -v node > /dev/null || { echo "node (20 or later) is needed" >&2; exit 1; }
have_valgrind=0
command -v valgrind > /dev/null && have_valgrind=1

if [ "${CAMLINQ_LAB:-}" != 1 ]; then
    exec "$lab" -q -t 1800 -- unshare -p -f --mount-proc "$0" "$@"
fi

# Inside the lab and the PID namespace from here on.
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null && wait "$p" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/run" "$work/home/Documents" && chmod 700 "$work/home/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/run" \
       XDG_DOCUMENTS_DIR="$work/home/Documents" QT_QPA_PLATFORM=offscreen
unset CAMLINQ_UPDATE_SERVER CAMLINQ_WEB_PORT
client() { node --experimental-websocket --no-warnings "$here/web_roundtrip.js" "$qwebchannel" "$@"; }

# start <name> <command...>: runs a server in the background.
start() {
    local name=$1
    shift
    "$@" > "$work/$name.log" 2>&1 &
    pids+=($!)
}

start echo "$bin/bench_web_echo" echo 15301
start channel "$bin/bench_web_echo" channel 15302
start app "$bin/Camlinq" -hide
echo "wall time per round trip (median per round, rounds alternate; shared machine, so noisy):"
# Against the bare QWebChannel first (the goal: Camlinq within 1.05x of it),
# the raw echo beside them for what the channel itself costs.
client time --rounds "$rounds" --requests "$requests" --warmup 200 \
    "bare QWebChannel=channel:ws://127.0.0.1:15302" Camlinq=channel:ws://127.0.0.1:15248 \
    echo=echo:ws://127.0.0.1:15301
for p in "${pids[@]}"; do kill "$p" 2> /dev/null && wait "$p" 2> /dev/null || true; done
pids=()

[ $have_valgrind = 1 ] || { echo "instructions/request: valgrind not installed"; exit 0; }
count_requests=$((requests / 4))
# count <name> <kind> <port> <command...>: instructions per request of that server.
count() {
    local name=$1 kind=$2 port=$3 out="$work/cg.$1"
    shift 3
    valgrind -q --tool=callgrind --vgdb-prefix="$work/vgdb" --callgrind-out-file="$out" "$@" \
        > "$work/$name.cg.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    client count --pid "$pid" --vgdbPrefix "$work/vgdb" --requests "$count_requests" --warmup 100 \
        "$name=$kind:ws://127.0.0.1:$port" > /dev/null
    local dump
    dump=$(ls "$out".* 2> /dev/null | head -1)
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$dump" | head -1
    # For callgrind_annotate: CAMLINQ_BENCH_KEEP=<folder> keeps the dumps.
    [ -z "${CAMLINQ_BENCH_KEEP:-}" ] || cp "$dump" "$CAMLINQ_BENCH_KEEP/callgrind.web.$name"
    kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null || true
    pids=()
}
echo_ir=$(count echo echo 15301 "$bin/bench_web_echo" echo 15301)
channel_ir=$(count channel channel 15302 "$bin/bench_web_echo" channel 15302)
app_ir=$(count app channel 15248 "$bin/Camlinq" -hide)
awk -v e="$echo_ir" -v c="$channel_ir" -v a="$app_ir" -v n="$count_requests" 'BEGIN {
    printf "instructions/request (callgrind, %d requests): Camlinq %.0f, echo %.0f, bare QWebChannel %.0f; ratio to echo %.2f, to bare QWebChannel %.3f\n",
        n, a / n, e / n, c / n, a / e, a / c }'
