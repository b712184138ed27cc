#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (those needing a window under their own Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
tools/deps.sh "${build_packages[@]}" "${test_packages[@]}"
cmake -S . -B build-test -DBUILD_TESTING=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure --timeout 600 "$@"
