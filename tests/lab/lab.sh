#!/bin/bash
# Camlinq network lab: a private network of Linux network namespaces with
# simulated cameras. Nothing in it is connected to this machine's interfaces.
set -u

LAB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PY=${CAMLINQ_LAB_PYTHON:-python3}
SIM="$LAB_DIR/camsim.py"

usage() {
    cat <<'EOF'
Usage: lab.sh [options] [--] COMMAND [ARG...]

Builds a private network out of network namespaces: a host namespace with one
veth adapter per host address and a default route, and behind each adapter a
camera namespace where the camera simulator (camsim.py) plays the cameras of
that network. Runs COMMAND in the host namespace, then tears everything down
(also on failure, Ctrl-C and time-out). The exit status is COMMAND's; 124 on
time-out, 128+N when stopped by signal N, 1 when the lab cannot be built.

Options:
  -c, --config FILE    simulator config (JSON, see README.md); default: no cameras
  -a, --adapter CIDR   host adapter address, repeatable; default: the config's
                       "adapters", else 10.77.0.1/24
  -t, --timeout SEC    stop COMMAND after SEC seconds (default: no limit)
  -r, --record FILE    write the simulator record here and keep it
  -u, --user NAME      run COMMAND as this user (root mode only)
  -q, --quiet          no progress messages
      --reap-stale     remove namespaces left by lab runs that were killed
                       (SIGKILL leaves no chance to clean up), then exit
  -h, --help           this text

Needs root, or unprivileged user namespaces (then it re-runs itself inside
one). Without either it fails with exit status 77, or 1 when CI=true.

COMMAND gets these environment variables:
  CAMLINQ_LAB=1
  CAMLINQ_LAB_ID          unique id of this run
  CAMLINQ_LAB_DIR         scratch folder of this run (removed afterwards)
  CAMLINQ_LAB_RECORD      simulator record, one JSON object per line
  CAMLINQ_LAB_CONFIG      the config file given (empty without one)
  CAMLINQ_LAB_CAMERAS     resolved config: {"adapters": [...], "cameras": [...]}
  CAMLINQ_LAB_ADAPTERS    host adapters, space-separated CIDRs (10.77.0.1/24 ...)
  CAMLINQ_LAB_HOST_IPS    host adapter addresses, space-separated
  CAMLINQ_LAB_HOST_IP     the first of them
  CAMLINQ_LAB_HOST_NS     name of the host namespace
  CAMLINQ_LAB_CAMERA_NS   names of the camera namespaces, space-separated
  CAMLINQ_LAB_SIM_PIDS    process ids of the simulators, space-separated
EOF
}

say() { [ "$quiet" = 1 ] || echo "lab: $*" >&2; }
die() { echo "lab: $*" >&2; exit 1; }

orig_args=("$@")
config="" timeout=0 record="" run_user="" quiet=0 reap=0
adapters=()
while [ $# -gt 0 ]; do
    case "$1" in
        -c|--config) config=${2:?}; shift 2 ;;
        -a|--adapter) adapters+=("${2:?}"); shift 2 ;;
        -t|--timeout) timeout=${2:?}; shift 2 ;;
        -r|--record) record=${2:?}; shift 2 ;;
        -u|--user) run_user=${2:?}; shift 2 ;;
        -q|--quiet) quiet=1; shift ;;
        --reap-stale) reap=1; shift ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        -*) echo "lab: unknown option $1" >&2; usage >&2; exit 2 ;;
        *) break ;;
    esac
done
ns_pids() { ip netns pids "$1" 2>/dev/null; }

if [ "$reap" = 1 ]; then
    # The id starts with the owning lab.sh's PID in hex: reap only when that
    # process is gone.
    for ns in $(ip netns list 2>/dev/null | awk '$1 ~ /^camlinq-lab-[0-9a-f]+-/ {print $1}'); do
        id=${ns#camlinq-lab-}; id=${id%%-*}
        owner=$((16#${id:0:${#id}-6}))
        { tr '\0' ' ' < "/proc/$owner/cmdline"; } 2>/dev/null | grep -q 'lab\.sh' && continue
        pids=$(ns_pids "$ns")
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
        ip netns del "$ns" && echo "lab: removed stale $ns" >&2
    done
    exit 0
fi
[ $# -gt 0 ] || { usage >&2; exit 2; }
case "$timeout" in ''|*[!0-9]*) die "--timeout wants whole seconds" ;; esac
[ -z "$config" ] || [ -r "$config" ] || die "cannot read config $config"
[ -z "$config" ] || config=$(realpath "$config")
[ -z "$record" ] || record=$(realpath -m "$record")

# ---------------------------------------------------------------- privileges

cannot_run() {
    echo "lab: $1" >&2
    echo "lab: the network lab needs root (e.g. sudo) or unprivileged user namespaces" \
         "(sysctl user.max_user_namespaces > 0, kernel.unprivileged_userns_clone=1)." >&2
    if [ "${CI:-}" = true ]; then exit 1; fi
    exit 77
}

for tool in ip "$PY"; do
    command -v "$tool" >/dev/null || die "$tool not found (apt-get install iproute2 python3)"
done

if [ "$(id -u)" != 0 ]; then
    [ -z "${CAMLINQ_LAB_USERNS:-}" ] || cannot_run "still not root inside the user namespace"
    if unshare --user --map-root-user --net --mount true 2>/dev/null; then
        # A private user, mount and network namespace: nothing outside sees
        # our namespaces, and they vanish with this process tree.
        CAMLINQ_LAB_USERNS=1 exec unshare --user --map-root-user --net --mount --fork \
            --kill-child -- bash "${BASH_SOURCE[0]}" "${orig_args[@]}"
    fi
    cannot_run "not root, and this kernel refuses unprivileged user namespaces"
fi
if [ -n "${CAMLINQ_LAB_USERNS:-}" ]; then
    [ -z "$run_user" ] || die "--user needs real root"
    if [ -d /run/netns ]; then mount -t tmpfs lab /run/netns; else mount -t tmpfs lab /run; fi \
        || cannot_run "cannot mount a private /run/netns in the user namespace"
fi

# ---------------------------------------------------------------- names

id=$(printf '%x%s' $$ "$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')")
prefix="camlinq-lab-$id"
host_ns="$prefix-host"
cam_ns=()
sim_pids=()
created_ns=()
run_dir=""
exec 3<&0

# ---------------------------------------------------------------- teardown

teardown() {
    local status=$?
    trap '' INT TERM HUP
    [ -n "${timer_pid:-}" ] && kill "$timer_pid" 2>/dev/null
    # Every process in our namespaces was started by this run.
    local ns pids tries
    for ns in "${created_ns[@]}"; do
        pids=$(ns_pids "$ns")
        [ -z "$pids" ] || kill -TERM $pids 2>/dev/null
    done
    for tries in $(seq 30); do
        pids=""
        for ns in "${created_ns[@]}"; do pids="$pids$(ns_pids "$ns")"; done
        [ -n "$pids" ] || break
        sleep 0.1
    done
    for ns in "${created_ns[@]}"; do
        pids=$(ns_pids "$ns")
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    done
    wait 2>/dev/null
    for ns in "${created_ns[@]}"; do ip netns del "$ns" 2>/dev/null; done
    [ -z "$run_dir" ] || rm -rf "$run_dir"
    exit "$status"
}
trap teardown EXIT
trap 'say "interrupted"; exit 130' INT
trap 'say "terminated"; exit 143' TERM
trap 'exit 129' HUP

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/camlinq-lab.XXXXXX") || die "cannot create a scratch folder"
chmod 755 "$run_dir"
[ -n "$record" ] || record="$run_dir/record.jsonl"
: > "$record" || die "cannot write the record file $record"

# ---------------------------------------------------------------- config

cameras_json="$run_dir/cameras.json"
if [ ${#adapters[@]} -eq 0 ]; then
    mapfile -t adapters < <("$PY" "$SIM" adapters ${config:+--config "$config"}) || true
    [ ${#adapters[@]} -gt 0 ] || die "cannot read the adapters of ${config:-the default config}"
fi
adapter_list=$(IFS=,; echo "${adapters[*]}")
"$PY" "$SIM" resolve ${config:+--config "$config"} --adapters "$adapter_list" > "$cameras_json" \
    || die "the simulator config is not usable"

# ---------------------------------------------------------------- network

ipn() { ip "$@" || die "ip $* failed"; }
created_ns+=("$host_ns")
err=$(ip netns add "$host_ns" 2>&1) || cannot_run "cannot create network namespaces: $err"
ipn -n "$host_ns" link set lo up
host_ips=()
for k in "${!adapters[@]}"; do
    ns="$prefix-cam$k"
    created_ns+=("$ns"); cam_ns+=("$ns"); ipn netns add "$ns"
    # Both ends are created inside the namespaces: no interface of ours ever
    # exists in this machine's own namespace.
    ipn -n "$host_ns" link add "eth$k" type veth peer name eth0 netns "$ns"
    ipn -n "$host_ns" addr add "${adapters[$k]}" dev "eth$k"
    ipn -n "$host_ns" link set "eth$k" up
    ipn -n "$ns" link set lo up
    ip netns exec "$ns" sh -c 'echo 1 > /proc/sys/net/ipv4/conf/all/promote_secondaries &&
        echo 1 > /proc/sys/net/ipv4/conf/eth0/promote_secondaries' || die "sysctl in $ns failed"
    ipn -n "$ns" link set eth0 up
    ipn -n "$ns" route add default dev eth0
    host_ips+=("${adapters[$k]%/*}")
done
# The limited broadcast of an unbound socket needs a default route.
ipn -n "$host_ns" route add default dev eth0

# ---------------------------------------------------------------- simulators

for k in "${!cam_ns[@]}"; do
    ip netns exec "${cam_ns[$k]}" "$PY" "$SIM" run ${config:+--config "$config"} \
        --adapters "$adapter_list" --segment "$k" --iface eth0 --record "$record" \
        --ready "$run_dir/ready.$k" </dev/null >"$run_dir/camsim.$k.log" 2>&1 &
    sim_pids+=($!)
done
for k in "${!cam_ns[@]}"; do
    for tries in $(seq 100); do
        [ -e "$run_dir/ready.$k" ] && break
        if ! kill -0 "${sim_pids[$k]}" 2>/dev/null; then
            cat "$run_dir/camsim.$k.log" >&2
            die "the camera simulator of ${cam_ns[$k]} failed to start"
        fi
        sleep 0.1
    done
    [ -e "$run_dir/ready.$k" ] || die "the camera simulator of ${cam_ns[$k]} did not get ready"
done
say "$("$PY" -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["cameras"]))' \
    "$cameras_json" 2>/dev/null || echo "?") cameras behind ${adapters[*]} (namespaces $prefix-*)"

# ---------------------------------------------------------------- command

export CAMLINQ_LAB=1 CAMLINQ_LAB_ID="$id" CAMLINQ_LAB_DIR="$run_dir" CAMLINQ_LAB_RECORD="$record" \
    CAMLINQ_LAB_CONFIG="$config" CAMLINQ_LAB_CAMERAS="$cameras_json" \
    CAMLINQ_LAB_ADAPTERS="${adapters[*]}" CAMLINQ_LAB_HOST_IPS="${host_ips[*]}" \
    CAMLINQ_LAB_HOST_IP="${host_ips[0]}" CAMLINQ_LAB_HOST_NS="$host_ns" \
    CAMLINQ_LAB_CAMERA_NS="${cam_ns[*]}" CAMLINQ_LAB_SIM_PIDS="${sim_pids[*]}"

as_user=()
if [ -n "$run_user" ]; then
    uid=$(id -u "$run_user") && gid=$(id -g "$run_user") || die "no user $run_user"
    home=$(getent passwd "$run_user" | cut -d: -f6)
    as_user=(env HOME="$home" USER="$run_user" LOGNAME="$run_user"
             setpriv --reuid="$uid" --regid="$gid" --init-groups --)
    chmod 644 "$record" "$cameras_json"
fi

ip netns exec "$host_ns" "${as_user[@]}" "$@" <&3 &
cmd_pid=$!
if [ "$timeout" -gt 0 ]; then
    sleep "$timeout" &
    timer_pid=$!
    wait -n -p done_pid "$cmd_pid" "$timer_pid"
    status=$?
    if [ "${done_pid:-}" = "$timer_pid" ]; then
        timer_pid=""
        echo "lab: time-out after ${timeout}s, stopping the command" >&2
        exit 124
    fi
else
    wait "$cmd_pid"
    status=$?
fi
exit "$status"
