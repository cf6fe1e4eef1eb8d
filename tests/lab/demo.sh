#!/bin/bash
# Starts Camlinq inside the network lab with a handful of simulated cameras,
# so "Search" finds devices without owning any. Needs root: run it as root,
# or through sudo from a desktop user's session.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

usage() {
    cat <<EOF
Usage: $0 [--config FILE] [--record FILE] [CAMLINQ_BINARY] [-- APP_ARGS...]
       $0 [--config FILE] [--record FILE] --command COMMAND [ARGS...]
(as root, or with sudo in front)

Runs the Camlinq binary (default: \${CAMLINQ_BUILD_DIR:-$(dirname "$(dirname "$here")")/build}/bin/Camlinq)
or any COMMAND in the host namespace of the network lab, with the cameras of
demo.json behind two adapters, 10.77.0.1/24 and 10.88.0.1/24:
  Lobby, Hall (DHCP, extended reply), Stage (standby), Yard (offline, wakes
  on Wake-on-LAN), Gate (user ID operator / password gate-pass), Annex (behind
  10.88.0.1) and twelve Row-N cameras. User ID admin, password admin.
--config plays the cameras of another simulator config instead, e.g.
commissioning.json (a camera or pair for each problem of camlinq-cli check).
--record keeps the simulator's record (one JSON line per datagram) in FILE;
without it the record goes with the lab. Example: $0 -- -hide starts the
default binary hidden. Nothing reaches this machine's network. Under sudo the
command runs as the invoking user with DISPLAY/XAUTHORITY passed through; as
root without sudo it runs as root. Stop with Ctrl-C or by quitting the
program; the lab is removed either way.
EOF
}

command=()
config="$here/demo.json"
record=""
while :; do
    case "${1:-}" in
        --config)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            config=$(realpath "$2") && [ -r "$config" ] || { echo "demo: cannot read the config $2" >&2; exit 2; }
            shift 2 ;;
        --record)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            record=$(realpath -m "$2")
            shift 2 ;;
        *) break ;;
    esac
done
app=0
case "${1:-}" in
    -h|--help) usage; exit 0 ;;
    --command) shift; [ $# -gt 0 ] || { usage >&2; exit 2; }; command=("$@") ;;
    *)
        app=1
        # The binary is optional: "--" or nothing first means the built one.
        binary=${CAMLINQ_BUILD_DIR:-$(dirname "$(dirname "$here")")/build}/bin/Camlinq
        if [ $# -gt 0 ] && [ "$1" != -- ]; then
            binary=$1
            shift
        fi
        [ "${1:-}" = -- ] && shift
        [ -x "$binary" ] || { echo "demo: no Camlinq binary at $binary (build it, or pass its path)" >&2; exit 2; }
        command=("$(realpath "$binary")" "$@")
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
            echo "demo: no DISPLAY: run this from a desktop session (sudo keeps DISPLAY and XAUTHORITY)" >&2
            exit 2
        fi
        ;;
esac
if [ "$(id -u)" != 0 ]; then
    echo "demo: needs root to build the network lab: run it as root, or with sudo in front" >&2
    exit 2
fi

lab_args=(--config "$config")
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    # Run the program as the desktop user: their display, their settings.
    uid=$(id -u "$SUDO_USER")
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    lab_args+=(--user "$SUDO_USER")
    [ -n "${XAUTHORITY:-}" ] || [ ! -r "$home/.Xauthority" ] || export XAUTHORITY="$home/.Xauthority"
    if [ -d "/run/user/$uid" ]; then
        export XDG_RUNTIME_DIR="/run/user/$uid"
        [ -S "/run/user/$uid/bus" ] && export DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus"
    fi
fi
if [ -n "$record" ]; then
    lab_args+=(--record "$record")
    echo "demo: simulator record (one JSON line per datagram), kept: $record" >&2
fi
if [ "$app" = 1 ] && [ "$config" = "$here/demo.json" ]; then
    # What the drop-down lists: the lab's adapters are eth0, eth1, ... in the order of the config.
    echo "demo: choose \"Virtual Ethernet: eth0\" (10.77.0.1/24) or \"Virtual Ethernet: eth1\" (10.88.0.1/24)" \
         "in the drop-down, press Search; user ID admin, password admin" >&2
fi
exec "$here/lab.sh" "${lab_args[@]}" -- "${command[@]}"
