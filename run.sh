#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the current display.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
tools/deps.sh "${build_packages[@]}"
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target scene -j"$(nproc)"
exec build/scene
