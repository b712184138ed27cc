#!/usr/bin/env bash
# Installs what is missing and builds the program for 64-bit ARM Linux (Raspberry Pi OS and other
# Debian 12 systems on arm64) into build-arm64/ with Debian's cross compiler and arm64 libraries,
# and packs build-arm64/scene_1.0_arm64.deb.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build-arm64
tools/deps.sh "${arm64_packages[@]}"
tools/arm64build.sh "$builddir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
(cd "$builddir" && cpack -G DEB >/dev/null)
rm -rf "$builddir/_CPack_Packages"
ls -l "$builddir"/scene_*_arm64.deb
