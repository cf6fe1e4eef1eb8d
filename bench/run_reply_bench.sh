#!/bin/bash
# Per-reply cost of the utility search's receive path against a bare
# recvfrom + memcpy loop (bench_reply_bare), inside the network lab.
#   bench/run_reply_bench.sh <build-dir> [repeats]
# Cases as bench/run_search_bench.sh. For each case:
#  - instructions per reply (callgrind, when valgrind is installed): the
#    inclusive cost of the search's receive slot and of its timer event (the
#    read of the replies gathered after a signal), and of the bare loop, over
#    the search replies the simulator sent;
#  - CPU time per reply, over the replies sent, median of <repeats>
#    alternating runs: of the receive path (thread CPU of delivering the
#    sockets' read notifications and the search's timer events, Qt's dispatch
#    included; for the bare loop, inside the loop), and of the process from
#    the requests to the last reply handled (event-loop wake-ups included).
# A run whose socket buffers dropped datagrams, or that listed fewer cameras
# than simulated, is reported as invalid.
set -eu
build=${1:?usage: run_reply_bench.sh <build-dir> [repeats]}
repeats=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
bin="$(realpath "$build")/bin"
for b in bench_utilitysearch bench_reply_bare; do
    [ -x "$bin/$b" ] || { echo "build $b first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have_valgrind=0
command -v valgrind > /dev/null && have_valgrind=1

config() { # file adapter count first_ip spread_ms
    cat > "$1" <<JSON
{"adapters": ["$2"],
 "generate": [{"count": $3, "first_ip": "$4", "name": "CAM-{n}", "model": "CL-200",
               "spread_ms": $5, "seed": 3, "answer": "both"}]}
JSON
}

replies_sent() { grep -c '"event": *"send".*"kind": *"search-reply"\|"kind": *"search-reply".*"event": *"send"' "$1" || true; }
field() { sed -n "s/.*$2 *\([0-9.-]*\).*/\1/p" <<< "$1" | head -1; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# run <app|bare> <config> <label> <expect> <bind> <stall_ms> [valgrind args...]:
# prints "replies process_cpu_ms valid receive_path_cpu_ms"
run() {
    local kind=$1 cfg=$2 label=$3 expect=$4 bind=$5 stall=$6
    shift 6
    local rec="$work/rec.jsonl" out quiet=1500
    rm -f "$rec"
    [ $# -gt 0 ] && quiet=4000
    if [ "$kind" = app ]; then
        out=$("$lab" -q -t 300 -r "$rec" -c "$cfg" -- "$@" "$bin/bench_utilitysearch" --label "$label" \
              --expect "$expect" --bind "$bind" --quiet-ms $quiet --max-ms 120000 --stall-ms "$stall" \
              2> "$work/err") || true
    else
        out=$("$lab" -q -t 300 -r "$rec" -c "$cfg" -- "$@" "$bin/bench_reply_bare" --label "$label" \
              --quiet-ms $quiet --max-ms 120000 --stall-ms "$stall" 2> "$work/err") || true
    fi
    local sent drops valid=1 value
    sent=$(replies_sent "$rec")
    drops=$(field "$out" "buffer drops")
    [ "${drops:-1}" = 0 ] || valid=0
    if [ "$kind" = app ]; then
        [ "$(field "$out" "listed")" = "$expect" ] || valid=0
        value=$(field "$out" "receive CPU")
    else
        value=$(field "$out" "| CPU")
    fi
    path=$(field "$out" "receive path CPU")
    [ "${sent:-0}" -gt 0 ] || valid=0
    echo "${sent:-0} ${value:-0} $valid ${path:-0}"
}

# callgrind_ir <kind> <config> <label> <expect> <bind> <stall_ms> <function>...: instructions per reply
callgrind_ir() {
    local kind=$1 cfg=$2 label=$3 expect=$4 bind=$5 stall=$6 cg="$work/cg.out" fn toggles=()
    shift 6
    for fn in "$@"; do toggles+=("--toggle-collect=$fn"); done
    rm -f "$cg"
    read -r sent _ valid _ < <(run "$kind" "$cfg" "$label" "$expect" "$bind" "$stall" \
        valgrind -q --tool=callgrind "${toggles[@]}" "--callgrind-out-file=$cg")
    local ir
    ir=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$cg" 2>/dev/null | head -1)
    [ -n "$ir" ] && [ "$sent" -gt 0 ] || { echo "nan 0"; return; }
    echo "$(awk -v i="$ir" -v n="$sent" 'BEGIN {printf "%.0f", i / n}') $valid"
}

bench_case() { # label config expect bind stall_ms
    local label=$1 cfg=$2 expect=$3 bind=$4 stall=$5 note="" line
    line=$(printf '%-38s' "$label")
    if [ $have_valgrind = 1 ]; then
        read -r app_ir app_ok < <(callgrind_ir app "$cfg" "$label" "$expect" "$bind" "$stall" \
            'UtilitySearch::utilitySearchBrcRecvFunc()' 'UtilitySearch::timerEvent(QTimerEvent*)')
        read -r bare_ir bare_ok < <(callgrind_ir bare "$cfg" "$label" "$expect" "$bind" "$stall" 'bareReceive(int)')
        [ "$app_ok$bare_ok" = 11 ] || note=" INVALID(callgrind run dropped or missed replies)"
        line+=$(awk -v a="$app_ir" -v b="$bare_ir" 'BEGIN {printf " | instructions/reply %6s, bare %4s, ratio %6.1f", a, b, a / b}')
    else
        line+=" | instructions/reply: valgrind not installed"
    fi
    : > "$work/app.cpu"
    : > "$work/bare.cpu"
    : > "$work/app.path"
    : > "$work/bare.path"
    for _ in $(seq "$repeats"); do
        read -r sent cpu ok path < <(run app "$cfg" "$label" "$expect" "$bind" "$stall")
        [ "$ok" = 1 ] || note+=" INVALID(app run dropped or missed replies)"
        awk -v c="$cpu" -v n="$sent" 'BEGIN {printf "%.4f\n", c * 1000 / n}' >> "$work/app.cpu"
        awk -v c="$path" -v n="$sent" 'BEGIN {printf "%.4f\n", c * 1000 / n}' >> "$work/app.path"
        read -r sent cpu ok path < <(run bare "$cfg" "$label" "$expect" "$bind" "$stall")
        [ "$ok" = 1 ] || note+=" INVALID(bare run dropped replies)"
        awk -v c="$cpu" -v n="$sent" 'BEGIN {printf "%.4f\n", c * 1000 / n}' >> "$work/bare.cpu"
        awk -v c="$path" -v n="$sent" 'BEGIN {printf "%.4f\n", c * 1000 / n}' >> "$work/bare.path"
    done
    local app_us bare_us app_path bare_path
    app_us=$(median < "$work/app.cpu")
    bare_us=$(median < "$work/bare.cpu")
    app_path=$(median < "$work/app.path")
    bare_path=$(median < "$work/bare.path")
    line+=$(awk -v a="$app_path" -v b="$bare_path" \
        'BEGIN {printf " | receive path CPU/reply %5.2f us, bare %5.2f us, ratio %4.2f", a, b, a / b}')
    line+=$(awk -v a="$app_us" -v b="$bare_us" -v r="$repeats" \
        'BEGIN {printf " | process CPU/reply %5.2f us, bare %5.2f us, ratio %4.2f (medians of %d)", a, b, a / b, r}')
    echo "$line$note"
}

config "$work/c24a.json" 10.77.0.1/24 250 10.77.0.2 0
config "$work/c24s.json" 10.77.0.1/24 250 10.77.0.2 100
config "$work/c16a.json" 10.77.0.1/16 1000 10.77.1.1 0
config "$work/c16s.json" 10.77.0.1/16 1000 10.77.1.1 100
bench_case "250 in /24, adapter, all at once" "$work/c24a.json" 250 10.77.0.1 0
bench_case "250 in /24, adapter, spread 100ms" "$work/c24s.json" 250 10.77.0.1 0
bench_case "1000 in /16, no adapter, all at once" "$work/c16a.json" 1000 "" 0
bench_case "1000 in /16, no adapter, spread 100ms" "$work/c16s.json" 1000 "" 0
# The thread sleeps while every camera answers: the burst waits in the kernel
# and is read in few wake-ups, so the receive path itself dominates.
bench_case "250 in /24, all at once, 2 s stall" "$work/c24a.json" 250 10.77.0.1 2000
bench_case "1000 in /16, all at once, 2 s stall" "$work/c16a.json" 1000 "" 2000
