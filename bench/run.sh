#!/usr/bin/env bash
# Installs what is missing, builds, and measures the program beside glxgears.
# Arguments go to bench.py, e.g. --runs 5 --seconds 20.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
tools/deps.sh "${build_packages[@]}" xvfb mesa-utils python3
cmake -S . -B build-bench -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench --target scene swapprobe -j"$(nproc)" >/dev/null
exec python3 bench/bench.py build-bench "$@"
