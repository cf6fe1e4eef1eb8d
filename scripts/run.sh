#!/bin/bash
# Builds Camlinq and starts it. Extra arguments go to the program (e.g. -hide).
# Only the programs and what they load (libraries, hardware-port helper,
# translations) are built here; the tests are built by scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" Camlinq camlinq-cli camlinq-hwports
exec "${BUILD_DIR:-$root/build}/bin/Camlinq" "$@"
