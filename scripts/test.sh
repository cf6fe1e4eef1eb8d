#!/bin/bash
# Checks the formatting of the files a change touches (scripts/check-format.sh),
# builds everything and runs the whole test suite, network lab tests included
# (those need root or unprivileged user namespaces; with CI=true none is skipped).
# Then the same suite once more from an ASan+UBSan build in build-asan/
# (SANITIZE=0 leaves that out), every fuzz harness live for FUZZ_SECONDS
# (default 10) with libFuzzer (FUZZ=0 leaves that out), and the Debian package.
# BUILD_JOBS sets the compile jobs (default: every core), CTEST_JOBS the tests run at once.
# Arguments go to ctest (e.g. -R lab_).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export BUILD_JOBS="${BUILD_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh"
# The files this change touches must follow the repository's .clang-format.
bash "$root/scripts/check-format.sh"
bash "$root/scripts/build.sh"
# Most tests wait on timers and the lab's simulated cameras, so several run at
# once; those that measure pauses are marked to run alone.
jobs="${CTEST_JOBS:-4}"
# ctest shows a skipped test's output nowhere: the reasons, from its log of the run.
report_skips() {
    local log="$1/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || return 0
    grep -E '^SKIP +: |\.\.\. skipped |needs root|^lab: (not root|cannot|the network lab needs)' "$log" \
        | sed 's/^/skipped: /' || true
}
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@")
report_skips "$build"

if [ "${SANITIZE:-1}" != "0" ]; then
    asan="${SANITIZE_BUILD_DIR:-$root/build-asan}"
    werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    cmake -S "$root" -B "$asan" -DCAMLINQ_WERROR="$werror" -DCAMLINQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$asan" -j"$BUILD_JOBS"
    (cd "$asan" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@")
    report_skips "$asan"
fi

# The committed seeds are replayed by ctest; this finds what they miss, and
# a property gone stale fails here within seconds.
if [ "${FUZZ:-1}" != "0" ]; then
    bash "$root/bench/fuzz.sh" "${FUZZ_SECONDS:-10}"
fi

# The Debian package: built from its own tree (prefix /usr), then checked.
deb="$(bash "$root/scripts/package.sh" | tail -1)"
bash "$root/tests/packaging/check_package.sh" "$deb"
