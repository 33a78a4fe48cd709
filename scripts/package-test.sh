#!/usr/bin/env bash
# Checks the Debian package that `make package` built, as a user's machine would meet it:
# its control data and file list, lintian, its dependencies against the package archive,
# and its files unpacked into a scratch root (the binary's hardening among them). With --clean-root (root only; a few minutes and
# about 160 MB of downloads) it also installs the package with apt into a fresh Debian root,
# starts it there to its window and removes it. Stops at the first failure.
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
findings=$(lintian --fail-on error,warning --display-info "$deb") || { echo "$findings"; exit 1; }
echo "$findings"
# Its hardening tags are only informational, but each is a flag the build missed.
! grep -q ' hardening-' <<<"$findings" || { echo "lintian finds the binary short of hardening" >&2; exit 1; }

# A dry run against the configured archives: every dependency must be one apt can install.
echo "== apt-get install --simulate"
plan=$(apt-get install --simulate --no-install-recommends "./$deb" 2>&1) || { echo "$plan"; exit 1; }
grep -E '^Inst ' <<<"$plan"
grep -qE '^Inst ritmora ' <<<"$plan" || { echo "$plan"; echo "apt would not install ritmora" >&2; exit 1; }

echo "== unpacked into a scratch root"
root=$(mktemp -d)
trap 'rm -rf --one-file-system "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml"
# Control-flow protection is left out: no binary linked on Debian 12 has it (see CMakeLists.txt).
hardening-check --nocfprotection "$root/usr/bin/ritmora"
! readelf -S "$root/usr/bin/ritmora" | grep -qF .comment || { echo "the binary keeps its .comment section" >&2; exit 1; }
exported=$(nm -D --defined-only "$root/usr/bin/ritmora" | grep -c ritmora || true)
((exported == 0)) || { echo "the binary exports $exported of its own symbols" >&2; exit 1; }
missing=$(ldd "$root/usr/bin/ritmora" | grep 'not found' || true)
[[ -z "$missing" ]] || { echo "unresolved libraries: $missing" >&2; exit 1; }
for size in 16 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || { echo "bad icon: $icon" >&2; exit 1; }
done

if [[ "${1:-}" == "--clean-root" ]]; then
  echo "== apt install into a fresh Debian root"
  # The same archive and release this machine installs from.
  read -r mirror release < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
    grep -v -e -security -e -updates | head -n 1)
  clean=$root/clean
  debootstrap --variant=minbase "$release" "$clean" "$mirror" >"$root/debootstrap.log" ||
    { tail "$root/debootstrap.log"; exit 1; }
  mounts=()
  unmount_all() { for m in "${mounts[@]}"; do umount "$m" || return 1; done; }
  # Never remove through a mount that is still there.
  trap 'unmount_all && rm -rf --one-file-system "$root"' EXIT
  mount_in() { # source, folder in the root, mount options
    mkdir -p "$clean/$2"
    mount "${@:3}" "$1" "$clean/$2"
    mounts=("$clean/$2" "${mounts[@]}")
  }
  mount_in proc proc -t proc
  mount_in /sys sys --bind
  mount_in /dev dev --bind
  mount_in tmpfs dev/shm -t tmpfs
  # The display's socket is the one way in: no network listener for the app's window.
  mount_in /tmp/.X11-unix tmp/.X11-unix --bind
  cp "$deb" "$clean/tmp/"
  chroot "$clean" apt-get update -q >/dev/null
  chroot "$clean" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" 2>"$root/apt.log" | grep -E 'newly installed|^Setting up ritmora'

  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 10 -u "$display_fd" display
  mkdir -p -m 700 "$clean/home/user/run"
  chroot "$clean" env -i PATH=/usr/bin:/bin HOME=/home/user XDG_RUNTIME_DIR=/home/user/run \
    DISPLAY=":$display" LANG=C.UTF-8 NO_AT_BRIDGE=1 ritmora 2>"$root/app.log" &
  app=$!
  for _ in $(seq 100); do
    [[ -f "$clean/home/user/.local/share/$id/store.bin" ]] && break
    sleep 0.2
  done
  window=$(DISPLAY=":$display" xdotool search --name '^Ritmora$' | head -n 1)
  window_class=$(DISPLAY=":$display" xprop -id "$window" WM_CLASS)
  kill "$app"
  wait "$app" && status=0 || status=$?
  kill "$xvfb"
  echo "window: $window_class; store: $(ls "$clean/home/user/.local/share/$id"); exit status $status"
  [[ $window_class == *"\"$id\""* && $status -eq 0 ]] || { cat "$root/app.log"; exit 1; }

  files=$(chroot "$clean" dpkg -L ritmora | sort -r)
  chroot "$clean" env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q ritmora >/dev/null 2>&1
  left=$(while read -r file; do if [[ -f "$clean$file" ]]; then echo "$file"; fi; done <<<"$files")
  [[ -z "$left" ]] || { echo "left behind after removal: $left" >&2; exit 1; }
  echo "installed, ran and removed cleanly"
fi
echo "package checks passed: $deb ($(stat -c %s "$deb") bytes)"
