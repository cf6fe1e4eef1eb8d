#!/bin/bash
# Builds the fuzz harnesses of tests/fuzz with clang (libFuzzer, ASan, UBSan)
# into build-fuzz/ and runs every harness for SECONDS, all at once, each on a
# working copy of its committed seeds. Prints executions and findings per
# harness; findings (crash-/leak-/timeout-/oom- inputs) stay in
# build-fuzz/findings/<harness>/. Exit status 1 when anything was found or
# a harness failed; the end of each failing harness's log is printed.
# Usage: bench/fuzz.sh SECONDS [harness...]   (e.g. bench/fuzz.sh 300 base64)
# scripts/test.sh runs it for 10 s. BUILD_JOBS sets the compile jobs.
set -euo pipefail
seconds="${1:?usage: bench/fuzz.sh SECONDS [harness...]}"
shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
bash "$root/scripts/deps.sh"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCAMLINQ_FUZZ=ON -DCAMLINQ_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mkdir -p "$build/findings"
if ! cmake --build "$build" --target camlinq_fuzzers -j"${BUILD_JOBS:-$(nproc)}" >"$build/findings/build.log" 2>&1; then
    tail -n 60 "$build/findings/build.log"
    echo "fuzz: building the harnesses failed (all of it in $build/findings/build.log)"
    exit 1
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$build"/fuzzers/fuzz_*.corpus; do
        n=$(basename "$f" .corpus)
        names+=("${n#fuzz_}")
    done
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/camlinq-fuzz.XXXXXX")
trap 'rm -rf "$home"' EXIT
# Findings of this run only: earlier ones stay, but are not counted again.
touch "$home/start"
pids=()
for n in "${names[@]}"; do
    work="$build/corpus-work/$n" findings="$build/findings/$n"
    mkdir -p "$work" "$findings"
    cp -n "$(cat "$build/fuzzers/fuzz_$n.corpus")"/* "$work"/ 2>/dev/null || true
    # Offscreen and a private HOME: a harness never touches the real one.
    HOME="$home" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/bin/fuzz_$n" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$build/findings/$n.log" 2>&1 &
    pids+=($!)
done
statuses=()
for p in "${pids[@]}"; do
    rc=0
    wait "$p" || rc=$?
    statuses+=("$rc")
done

printf '%-14s %14s %10s %8s\n' harness executions exec/s findings
failed=()
for i in "${!names[@]}"; do
    n=${names[$i]}
    log="$build/findings/$n.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    count=$(find "$build/findings/$n" -type f -newer "$home/start" \( -name 'crash-*' -o -name 'leak-*' \
        -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    printf '%-14s %14s %10s %8s\n' "$n" "${execs:-?}" "${rate:-?}" "$count"
    [ "$count" -eq 0 ] && [ "${statuses[$i]}" -eq 0 ] || failed+=("$i")
done
[ ${#failed[@]} -eq 0 ] && exit 0
for i in "${failed[@]}"; do
    echo "---- fuzz_${names[$i]} (exit ${statuses[$i]}), end of $build/findings/${names[$i]}.log:"
    tail -n 40 "$build/findings/${names[$i]}.log"
done
echo "fuzz: findings or errors: see $build/findings/"
exit 1
