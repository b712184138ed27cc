#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the current display.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build
tools/deps.sh "${build_packages[@]}" "${run_packages[@]}"
cmake -S . -B "$builddir" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$builddir" --target scene -j"$(nproc)"
exec "$builddir/scene"
