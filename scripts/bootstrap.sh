#!/usr/bin/env bash
# Installs what building, running and testing Ritmora needs on Debian 12, and nothing that
# is already there. Safe to run again: a machine that has everything does no work.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
lists_fetched() { [[ -n "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]]; }
at_least() { [[ "$(printf '%s\n' "$1" "$2" | sort -V | head -n 1)" == "$2" ]]; } # version $1 >= $2

# Vite needs Node.js 20.19 or newer and Debian 12's own nodejs is 18, so a Node.js is installed
# only when a configured archive offers a new enough one; otherwise stop before doing any work.
node_minimum=20.19
node_packages=()
if command -v node >/dev/null; then
  found=$(node --version)
  found=${found#v}
  if ! at_least "$found" "$node_minimum"; then
    echo "Node.js $found cannot build the UI: install Node.js $node_minimum or newer, then run this again." >&2
    exit 1
  fi
else
  lists_fetched || "${sudo[@]}" apt-get update -q
  offered=$(apt-cache policy nodejs 2>/dev/null | awk '$1 == "Candidate:" { print $2 }')
  offered=${offered#*:}
  if [[ -z "$offered" || "$offered" == "(none)" ]] || ! at_least "$offered" "$node_minimum"; then
    echo "Node.js is missing and apt offers ${offered:-none}: install Node.js $node_minimum or newer, then run this again." >&2
    exit 1
  fi
  node_packages=(nodejs)
fi

packages=(
  build-essential cmake pkg-config curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  "${node_packages[@]}"
)
if [[ "${1:-}" == "--test" ]]; then
  # End-to-end tests: a virtual display, a private session bus with a mock notification
  # daemon, WebKit's own WebDriver, xdotool and xprop to reach the window, and the validators
  # of the installed desktop entry and metainfo.
  packages+=(webkit2gtk-driver xvfb xauth dbus python3-dbusmock xdotool x11-utils desktop-file-utils appstream)
  # Lint: clang-format and clang-tidy for the host.
  packages+=(clang-format clang-tidy)
  # The accessibility bus and a reader of it, to see the app as a screen reader does.
  packages+=(at-spi2-core python3-pyatspi)
  # Fuzzing: clang with libFuzzer and the sanitizer runtimes.
  packages+=(clang-14 libclang-rt-14-dev)
fi
if [[ "${1:-}" == "--package" ]]; then
  # The Debian package (CPack finds its libraries with file and dpkg-shlibdeps) and its checks;
  # the fresh root of --clean-root and a display for the app there.
  packages+=(dpkg-dev lintian desktop-file-utils appstream file debootstrap xvfb xdotool x11-utils)
fi
if [[ "${1:-}" == "--bench" ]]; then
  # Benchmarks: a virtual display, a session bus, Chromium to compare with, WebKit's WebDriver
  # to read the page's clock, and the scripts' X client and plotting modules.
  packages+=(xvfb dbus python3 chromium webkit2gtk-driver python3-xlib python3-matplotlib)
fi

missing=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done

apt_install() {
  echo "Installing: $*"
  # A machine whose package lists were never fetched finds nothing to install.
  lists_fetched || "${sudo[@]}" apt-get update -q
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
  fi
}
((${#missing[@]} == 0)) || apt_install "${missing[@]}"
# Some Node.js packages bring npm with them, Debian's own do not.
command -v npm >/dev/null || apt_install npm

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.package-lock.json
if [[ ! -f "$stamp" || package-lock.json -nt "$stamp" ]]; then
  npm ci --no-audit --no-fund
fi
