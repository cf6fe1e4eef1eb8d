#!/bin/bash
# Builds Camlinq and starts it. Extra arguments go to the program (e.g. -hide).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/bin/Camlinq" "$@"
