#!/bin/bash
# camlinq-cli stands on the search and the protocols only: its dynamic section
# names neither the web bridge's nor the updater's libraries, nor Qt Widgets.
set -euo pipefail
cli="$1"
needed="$(readelf -d "$cli" | grep NEEDED)" || { echo "no NEEDED entries read from $cli" >&2; exit 1; }
echo "$needed"
if grep -E 'Qt5WebSockets|Qt5WebChannel|sodium|Qt5Widgets|Qt5Gui' <<<"$needed"; then
    echo "camlinq-cli links a library it must not" >&2
    exit 1
fi
grep -q 'libQt5Core' <<<"$needed" || { echo "camlinq-cli: Qt Core not among its libraries?" >&2; exit 1; }
