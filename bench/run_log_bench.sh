#!/bin/bash
# Log throughput: bench_log's rounds (lines per second through the module log
# function, against snprintf + fwrite + fflush and fwrite + fflush loops),
# then, when valgrind is installed, instructions per line of each loop
# (callgrind, inclusive cost of the loop's function over its lines).
#   bench/run_log_bench.sh <build-dir> [lines] [rounds]
set -eu
build=${1:?usage: run_log_bench.sh <build-dir> [lines] [rounds]}
lines=${2:-200000}
rounds=${3:-5}
bench="$(realpath "$build")/bin/bench_log"
[ -x "$bench" ] || { echo "build bench_log first" >&2; exit 1; }
"$bench" "$lines" "$rounds"
command -v valgrind > /dev/null || { echo "instructions/line: valgrind not installed"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counted=20000
ir() { # function: inclusive instructions of the function over the run
    valgrind -q --tool=callgrind "--toggle-collect=$1" --callgrind-out-file="$work/cg" "$bench" "$counted" 1 > /dev/null
    sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/cg" | head -1
}
log_ir=$(ir '(anonymous namespace)::logLines(long)')
snprintf_ir=$(ir '(anonymous namespace)::snprintfLines(_IO_FILE*, long)')
plain_ir=$(ir '(anonymous namespace)::plainLines(_IO_FILE*, QByteArray const&, long)')
awk -v l="$log_ir" -v s="$snprintf_ir" -v p="$plain_ir" -v n="$counted" 'BEGIN {
    printf "instructions/line (callgrind, %d lines): _CamlinqLog::log %.0f, snprintf+fwrite+fflush %.0f, fwrite+fflush %.0f; ratio %.2f, %.2f\n",
        n, l / n, s / n, p / n, l / s, l / p }'
