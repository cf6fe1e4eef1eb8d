#!/bin/bash
# Installs the Debian packages the build and the tests need (scripts/apt-packages.txt,
# or the list given), as root or through sudo. Skips apt entirely when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:-$here/apt-packages.txt}" # another list for tools outside the build and tests
mapfile -t packages < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
# The Prometheus server and node_exporter are run by the tests themselves, on
# the lab's loopback; their packages would start and enable them as system
# services (node_exporter answering on every interface). Refuse those two
# starts while apt runs (a policy-rc.d of the machine's own is left as it is)
# and leave them disabled.
services=()
for p in "${missing[@]}"; do
    case "$p" in prometheus | prometheus-node-exporter) services+=("$p") ;; esac
done
policy=/usr/sbin/policy-rc.d
if [ ${#services[@]} -gt 0 ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Temporary, from scripts/deps.sh: no start of %s.\ncase "$1" in %s) exit 101 ;; esac\nexit 0\n' \
        "${services[*]}" "$(IFS='|'; echo "${services[*]}")" | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
for s in "${services[@]}"; do
    "${sudo[@]}" systemctl disable "$s.service" >/dev/null 2>&1 || true
    "${sudo[@]}" update-rc.d "$s" disable >/dev/null 2>&1 || true
done
