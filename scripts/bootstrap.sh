#!/usr/bin/env bash
# Installs what building, running and testing Ritmora needs on Debian 12, and nothing that
# is already there. Safe to run again: a machine that has everything does no work.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libnotify-dev
  libgtest-dev libbenchmark-dev
  nodejs npm
)
if [[ "${1:-}" == "--test" ]]; then
  # End-to-end tests: a virtual display, a private session bus with a mock notification
  # daemon, WebKit's own WebDriver, xdotool and xprop to reach the window, and the validators
  # of the installed desktop entry and metainfo.
  packages+=(webkit2gtk-driver xvfb xauth dbus python3-dbusmock xdotool x11-utils desktop-file-utils appstream)
  # Lint: clang-format and clang-tidy for the host.
  packages+=(clang-format clang-tidy)
fi
if [[ "${1:-}" == "--package" ]]; then
  # The Debian package's checks.
  packages+=(dpkg-dev lintian desktop-file-utils appstream)
fi
if [[ "${1:-}" == "--bench" ]]; then
  # Benchmarks: a virtual display, a session bus, Chromium to compare with, WebKit's WebDriver
  # to read the page's clock, and the scripts' X client and plotting modules.
  packages+=(xvfb dbus python3 chromium webkit2gtk-driver python3-xlib python3-matplotlib)
fi

missing=()
for pkg in "${packages[@]}"; do
  # Node may come from outside Debian's packages; any node 20 or newer will do.
  if [[ "$pkg" == nodejs || "$pkg" == npm ]] && command -v "${pkg/nodejs/node}" >/dev/null; then continue; fi
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done

if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  # A machine whose package lists were never fetched finds nothing to install.
  if [[ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]]; then
    "${sudo[@]}" apt-get update -q
  fi
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.package-lock.json
if [[ ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  npm ci --no-audit --no-fund
fi
