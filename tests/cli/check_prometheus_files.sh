#!/bin/sh
# What the package ships for camlinq-cli export, from the sources: the example
# alert rules (promtool's check, then its rule tests in camlinq_alerts_test.yml)
# and the timer and service (systemd-analyze verify, where it is available,
# with the built camlinq-cli in place of /usr/bin/camlinq-cli).
# Usage: check_prometheus_files.sh CAMLINQ-CLI
set -eu
here=$(cd "$(dirname "$0")" && pwd)
units="$here/../../packaging/prometheus"
if ! command -v promtool >/dev/null; then
    echo "promtool not found: apt-get install prometheus (scripts/deps.sh)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
promtool check rules "$units/camlinq-alerts.yml"
promtool test rules "$here/camlinq_alerts_test.yml"
if command -v systemd-analyze >/dev/null; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/camlinq-units.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    sed "s|/usr/bin/camlinq-cli|$1|" "$units/camlinq-export.service" > "$scratch/camlinq-export.service"
    cp "$units/camlinq-export.timer" "$scratch/"
    systemd-analyze verify --man=no "$scratch/camlinq-export.service" "$scratch/camlinq-export.timer" \
        > "$scratch/verify" 2>&1 || { cat "$scratch/verify" >&2; exit 1; }
    if [ -s "$scratch/verify" ]; then
        cat "$scratch/verify" >&2
        exit 1
    fi
    echo "systemd-analyze verify: camlinq-export.service camlinq-export.timer: no findings"
fi
