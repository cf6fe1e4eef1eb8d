#!/bin/bash
# Utility search benchmark inside the network lab (needs root or user namespaces).
#   bench/run_search_bench.sh <build-dir> [repeats]
# Four cases: 250 cameras in the adapter's /24 and 1000 across a /16 searched
# with an empty adapter address, each with replies spread over 100 ms and all
# at once; then both all-at-once cases again with the thread blocked for 2 s
# after the requests, so the whole burst must wait in the socket buffers.
# Every camera answers both requests.
set -eu
build=${1:?usage: run_search_bench.sh <build-dir> [repeats]}
repeats=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bench="$(realpath "$build")/bin/bench_utilitysearch"
[ -x "$bench" ] || { echo "build bench_utilitysearch first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

config() { # file adapter count first_ip spread_ms
    cat > "$1" <<JSON
{"adapters": ["$2"],
 "generate": [{"count": $3, "first_ip": "$4", "name": "CAM-{n}", "model": "CL-200",
               "spread_ms": $5, "seed": 3, "answer": "both"}]}
JSON
}
config "$work/c24s.json" 10.77.0.1/24 250 10.77.0.2 100
config "$work/c24a.json" 10.77.0.1/24 250 10.77.0.2 0
config "$work/c16s.json" 10.77.0.1/16 1000 10.77.1.1 100
config "$work/c16a.json" 10.77.0.1/16 1000 10.77.1.1 0

status=0
for i in $(seq "$repeats"); do
    "$lab" -q -t 120 -c "$work/c24s.json" -- "$bench" --label "250 in /24, adapter, spread 100ms" --expect 250 --bind 10.77.0.1 || status=1
    "$lab" -q -t 120 -c "$work/c24a.json" -- "$bench" --label "250 in /24, adapter, all at once" --expect 250 --bind 10.77.0.1 || status=1
    "$lab" -q -t 120 -c "$work/c16s.json" -- "$bench" --label "1000 in /16, no adapter, spread 100ms" --expect 1000 --bind "" || status=1
    "$lab" -q -t 120 -c "$work/c16a.json" -- "$bench" --label "1000 in /16, no adapter, all at once" --expect 1000 --bind "" || status=1
    # The thread sleeps while every camera answers: the whole burst waits in the kernel.
    "$lab" -q -t 120 -c "$work/c24a.json" -- "$bench" --label "250 in /24, all at once, 2 s stall" --expect 250 --bind 10.77.0.1 --stall-ms 2000 || status=1
    "$lab" -q -t 120 -c "$work/c16a.json" -- "$bench" --label "1000 in /16, all at once, 2 s stall" --expect 1000 --bind "" --stall-ms 2000 || status=1
done
exit $status
