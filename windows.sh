#!/usr/bin/env bash
# Installs what is missing and builds the program for 64-bit Windows into build-windows/: SDL 1.2.15
# from Debian's source package (built once, then reused), the program from the same sources as on
# Linux, and build-windows/scene-1.0-win64.zip and scene-1.0-win64.exe, the installer.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build-windows
tools/deps.sh "${windows_packages[@]}"
tools/windowsbuild.sh "$builddir"
ls -l "$builddir"/scene-*-win64.*
