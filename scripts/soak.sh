#!/bin/bash
# The test command on a busy machine: runs scripts/test.sh (or .ci/run with
# SOAK_CI=1) while N CPU-bound processes run beside it, ROUNDS times in a row.
# Usage: scripts/soak.sh [N [ROUNDS]] [-- test.sh arguments]   (default: 6 processes, 1 round)
# The busy processes are this script's own: each stops by itself after
# SOAK_LIMIT seconds (default 3600) and all are ended by their PIDs on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
hogs=6 rounds=1
if [ $# -gt 0 ] && [ "$1" != "--" ]; then hogs=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
[ "${1:-}" = "--" ] && shift
case "$hogs$rounds" in *[!0-9]*|"") echo "usage: soak.sh [N [ROUNDS]] [-- test.sh arguments]" >&2; exit 2 ;; esac

pids=()
stop_hogs() {
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}" 2>/dev/null || true
    pids=()
}
trap stop_hogs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq "$hogs"); do
    timeout "${SOAK_LIMIT:-3600}" sh -c 'while :; do :; done' &
    pids+=($!)
done
echo "soak: $hogs busy processes (${pids[*]}), $rounds round(s)"

command=(bash "$root/scripts/test.sh" "$@")
[ "${SOAK_CI:-0}" = 1 ] && command=(bash "$root/.ci/run")
for round in $(seq "$rounds"); do
    started=$SECONDS
    status=0
    "${command[@]}" || status=$?
    echo "soak: round $round of $rounds: exit $status after $((SECONDS - started)) s"
    [ "$status" -eq 0 ] || exit "$status"
done
