#!/bin/sh
# Runs a test in a PID namespace of its own, with its own /proc, so that a
# copy of the program the user has open (or another test run's copy) is
# invisible to the single-instance check and to the test itself.
set -u
if [ "$(id -u)" -eq 0 ]; then
    exec unshare --pid --fork --mount-proc --kill-child "$@"
fi
if unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
    exec unshare --user --map-root-user --pid --fork --mount-proc --kill-child "$@"
fi
if [ "${CI:-}" = "true" ]; then
    echo "run-private-pids: cannot create a PID namespace (needs root or user namespaces)" >&2
    exit 1
fi
echo "run-private-pids: no PID namespace available, running in the shared one" >&2
exec "$@"
