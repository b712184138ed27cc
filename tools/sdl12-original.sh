#!/usr/bin/env bash
# Usage: tools/sdl12-original.sh DIR
# Unpacks Debian's build of the original SDL 1.2 (1.2.15) into DIR and prints the directory that
# holds libSDL-1.2.so.0. It is not installed: its -dev package conflicts with sdl12-compat's, and the
# program, built against either, runs on both through LD_LIBRARY_PATH.
set -euo pipefail
dir=$(realpath -m "$1")
lib=$dir/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
if [ ! -e "$lib/libSDL-1.2.so.0" ]; then
  mkdir -p "$dir"
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  fetch() { (cd "$download" && apt-get download -q libsdl1.2debian) >&2; }
  # Package lists may be missing on a machine that had everything installed already.
  fetch || { [ "$(id -u)" -eq 0 ] && apt-get update -qq && fetch; }
  dpkg -x "$download"/libsdl1.2debian_*.deb "$dir"
fi
echo "$lib"
