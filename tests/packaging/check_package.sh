#!/bin/bash
# Checks a built Debian package: its file list, the desktop and AppStream
# metadata, the man pages, lintian, and the installed programs themselves
# (unpacked into a scratch root; under CI=true also installed for real with apt).
# Usage: check_package.sh PACKAGE.deb
set -euo pipefail
deb="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lab="$here/../lab/lab.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/camlinq-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"

echo "== file list"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$scratch/files"
for f in /usr/bin/Camlinq /usr/bin/camlinq-cli \
         "/usr/lib/$multiarch/camlinq/libOrluBase.so.1" "/usr/lib/$multiarch/camlinq/libOrluMacSystem.so.1" \
         /usr/libexec/camlinq/camlinq-hwports /usr/share/camlinq/Languages/OrluBase_de_DE.qm \
         /usr/share/applications/camlinq.desktop /usr/share/metainfo/com.orlu.Camlinq.metainfo.xml \
         /usr/share/icons/hicolor/16x16/apps/camlinq.png /usr/share/icons/hicolor/256x256/apps/camlinq.png \
         /usr/share/man/man1/camlinq-cli.1.gz /usr/share/man/man1/Camlinq.1.gz \
         /usr/share/bash-completion/completions/camlinq-cli /etc/xdg/autostart/camlinq.desktop \
         /usr/share/doc/camlinq/copyright /usr/share/camlinq/web-page/index.html \
         /usr/share/camlinq/web-page/qwebchannel.js \
         /lib/systemd/system/camlinq-export.service /lib/systemd/system/camlinq-export.timer \
         /usr/share/doc/camlinq/examples/camlinq-alerts.yml; do
    grep -qxF "$f" "$scratch/files" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q 'unzip' || fail "package does not depend on unzip"
dpkg-deb -f "$deb" Depends | grep -q 'libqt5widgets5' || fail "shared-library dependencies missing"

echo "== metadata"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/camlinq.desktop"
desktop-file-validate "$root/etc/xdg/autostart/camlinq.desktop"
grep -qx 'MimeType=x-scheme-handler/camlinq;' "$root/usr/share/applications/camlinq.desktop" ||
    fail "the menu entry does not handle camlinq: URLs"
grep -qx 'Exec=Camlinq -hide' "$root/etc/xdg/autostart/camlinq.desktop" || fail "autostart does not start hidden"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.orlu.Camlinq.metainfo.xml"

echo "== man pages"
for page in camlinq-cli Camlinq; do
    text="$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err")"
    [ ! -s "$scratch/man.err" ] || fail "man $page: $(cat "$scratch/man.err")"
    grep -q '^NAME' <<<"$text" || fail "man $page renders no NAME section"
done
man_cli="$(MANWIDTH=80 man -l "$root/usr/share/man/man1/camlinq-cli.1.gz" 2>/dev/null)"
for word in adapters search check export camlinq_camera_up duplicate-address other-network gateway-outside duplicate-name no-address set apply power-on query enquire show quit CAMLINQ_PASSWORD "EXIT STATUS"; do
    grep -q -- "$word" <<<"$man_cli" || fail "man camlinq-cli does not document $word"
done

echo "== prometheus export units"
# Shipped, not enabled: no maintainer script of the package enables or starts anything.
dpkg-deb -e "$deb" "$scratch/control"
! grep -qs 'systemctl\|deb-systemd' "$scratch/control/postinst" || fail "the package enables or starts a unit"
grep -qx 'OnUnitActiveSec=5min' "$root/lib/systemd/system/camlinq-export.timer" || fail "the timer does not run every 5 minutes"
grep -qx 'DynamicUser=yes' "$root/lib/systemd/system/camlinq-export.service" || fail "the export does not run unprivileged"
if command -v promtool >/dev/null; then
    promtool check rules "$root/usr/share/doc/camlinq/examples/camlinq-alerts.yml"
fi
if command -v systemd-analyze >/dev/null; then
    # The unpacked program in place of /usr/bin (not installed here); its man
    # page is looked up after the real install below.
    units="$scratch/units"
    mkdir -p "$units"
    sed "s|/usr/bin/camlinq-cli|$root/usr/bin/camlinq-cli|" "$root/lib/systemd/system/camlinq-export.service" \
        > "$units/camlinq-export.service"
    cp "$root/lib/systemd/system/camlinq-export.timer" "$units/"
    systemd-analyze verify --man=no "$units/camlinq-export.service" "$units/camlinq-export.timer" \
        >"$scratch/verify" 2>&1 || { cat "$scratch/verify" >&2; fail "systemd-analyze verify"; }
    [ ! -s "$scratch/verify" ] || { cat "$scratch/verify" >&2; fail "systemd-analyze verify warns"; }
    echo "systemd-analyze verify: camlinq-export.service camlinq-export.timer OK"
fi

echo "== lintian"
lintian_rc=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || lintian_rc=$?
grep -v 'running with root privileges' "$scratch/lintian" || true
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors or warnings"

echo "== unpacked programs"
for program in Camlinq camlinq-cli; do
    ! ldd "$root/usr/bin/$program" | grep -q 'not found' || fail "$program: a library is not found"
done
[ "$("$root/usr/bin/Camlinq" --version)" = "Camlinq 1.1.1010.0" ] || fail "Camlinq --version"
[ "$("$root/usr/bin/camlinq-cli" --version)" = "camlinq-cli 1.1.1010.0" ] || fail "camlinq-cli --version"
# The adapter list comes from the helper in libexec, found relative to the program.
adapters="$("$lab" --quiet --adapter 10.77.0.1/24 -- env HOME="$scratch/home" "$root/usr/bin/camlinq-cli" adapters --json)"
grep -q '"ipAddress": "10.77.0.1"' <<<"$adapters" || fail "installed camlinq-cli lists no lab adapter: $adapters"

if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ]; then
    echo "== real install"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
    [ "$(/usr/bin/camlinq-cli --version)" = "camlinq-cli 1.1.1010.0" ] || fail "installed camlinq-cli --version"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze verify camlinq-export.service camlinq-export.timer || fail "systemd-analyze verify (installed)"
    fi
    [ "$(systemctl is-enabled camlinq-export.timer 2>/dev/null)" != enabled ] || fail "the install enabled the timer"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq camlinq >/dev/null
fi
echo "package checks passed"
