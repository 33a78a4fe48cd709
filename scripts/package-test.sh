#!/usr/bin/env bash
# Checks the Debian package that `make package` built, as a user's machine would meet it:
# its control data and file list, lintian, its dependencies against the package archive,
# and its files unpacked into a scratch root. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
debs=(build/release/ritmora_*.deb)
((${#debs[@]} == 1)) || { echo "expected one package in build/release, found ${#debs[@]}: run make package" >&2; exit 1; }
deb=${debs[0]}
id=app.ritmora.tracker

echo "== dpkg-deb --info"
dpkg-deb --info "$deb"
echo "== dpkg-deb --contents"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"

# A dry run against the configured archives: every dependency must be one apt can install.
echo "== apt-get install --simulate"
plan=$(apt-get install --simulate --no-install-recommends "./$deb" 2>&1) || { echo "$plan"; exit 1; }
grep -E '^Inst ' <<<"$plan"
grep -qE '^Inst ritmora ' <<<"$plan" || { echo "$plan"; echo "apt would not install ritmora" >&2; exit 1; }

echo "== unpacked into a scratch root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml"
missing=$(ldd "$root/usr/bin/ritmora" | grep 'not found' || true)
[[ -z "$missing" ]] || { echo "unresolved libraries: $missing" >&2; exit 1; }
for size in 16 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || { echo "bad icon: $icon" >&2; exit 1; }
done
echo "package checks passed: $deb ($(stat -c %s "$deb") bytes)"
