#!/usr/bin/env bash
# Usage: tools/sdl12-original.sh DIR [ARCHITECTURE]
# Unpacks Debian's build of the original SDL 1.2 (1.2.15) into DIR, for this machine or for Debian's
# ARCHITECTURE (arm64), and prints the directory that holds libSDL-1.2.so.0. It is not installed: its
# -dev package conflicts with sdl12-compat's, and the program, built against either, runs on both
# through LD_LIBRARY_PATH.
set -euo pipefail
dir=$(realpath -m "$1")
if [ $# -ge 2 ]; then
  package=libsdl1.2debian:$2
  lib=$dir/usr/lib/$(dpkg-architecture -a"$2" -qDEB_HOST_MULTIARCH 2>/dev/null)
else
  package=libsdl1.2debian
  lib=$dir/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
fi
if [ ! -e "$lib/libSDL-1.2.so.0" ]; then
  mkdir -p "$dir"
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  fetch() { (cd "$download" && apt-get download -q "$package") >&2; }
  # Package lists may be missing on a machine that had everything installed already.
  fetch || { [ "$(id -u)" -eq 0 ] && apt-get update -qq && fetch; }
  dpkg -x "$download"/libsdl1.2debian_*.deb "$dir"
fi
echo "$lib"
