#!/bin/bash
# Builds everything and runs the whole test suite, network lab tests included
# (those need root or unprivileged user namespaces; with CI=true none is skipped).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --timeout 600 "$@")
# The Debian package: built from its own tree (prefix /usr), then checked.
deb="$(bash "$root/scripts/package.sh" | tail -1)"
bash "$root/tests/packaging/check_package.sh" "$deb"
