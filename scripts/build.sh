#!/bin/bash
# Installs what is missing, configures and builds into ./build (or $BUILD_DIR).
# Usage: build.sh [TARGET...]   (default: everything, tests and benchmarks too)
# BUILD_JOBS sets the number of compile jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$root" -B "$build" -DCAMLINQ_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
