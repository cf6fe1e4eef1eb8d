#!/bin/bash
# Checks the formatting of the files a change touches (scripts/check-format.sh),
# builds everything and runs the whole test suite, network lab tests included
# (those need root or unprivileged user namespaces; with CI=true none is skipped).
# Then the same suite once more from an ASan+UBSan build in build-asan/
# (SANITIZE=0 leaves that out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh"
# The files this change touches must follow the repository's .clang-format.
bash "$root/scripts/check-format.sh"
bash "$root/scripts/build.sh"
# Most tests wait on timers and the lab's simulated cameras, so several run at
# once; those that measure pauses are marked to run alone.
jobs="${CTEST_JOBS:-4}"
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@")

if [ "${SANITIZE:-1}" != "0" ]; then
    asan="${SANITIZE_BUILD_DIR:-$root/build-asan}"
    werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    cmake -S "$root" -B "$asan" -DCAMLINQ_WERROR="$werror" -DCAMLINQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$asan" -j"$(nproc)"
    (cd "$asan" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@")
fi

# The Debian package: built from its own tree (prefix /usr), then checked.
deb="$(bash "$root/scripts/package.sh" | tail -1)"
bash "$root/tests/packaging/check_package.sh" "$deb"
