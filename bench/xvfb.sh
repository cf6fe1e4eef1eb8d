# Sourced by the benchmarks that need a display: start_xvfb starts a private
# Xvfb on a free display number, sets $work (a scratch folder) and $display,
# and a trap ends Xvfb by its PID and removes $work on exit.
command -v Xvfb > /dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }
start_xvfb() {
    work=$(mktemp -d)
    xvfb_pid=""
    cleanup() {
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
        rm -rf "$work"
    }
    trap cleanup EXIT

    # A display number far from the usual ones, free of another server's lock.
    display=""
    for _ in $(seq 20); do
        n=$((300 + RANDOM % 600))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$xvfb_pid" 2> /dev/null || break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2> /dev/null; then
            display=$n
            break
        fi
        wait "$xvfb_pid" 2> /dev/null || true
        xvfb_pid=""
    done
    [ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
}
