#!/bin/sh
# Runs a test with a fresh, private HOME and XDG folders, removed afterwards,
# so no test reads or writes the real home folder or a stale earlier run.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/camlinq-test.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/run" "$home/Documents" && chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
       XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" XDG_DOCUMENTS_DIR="$home/Documents"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
exit $?
