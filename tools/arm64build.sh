#!/usr/bin/env bash
# Usage: tools/arm64build.sh DIR [CMAKE_ARGUMENT...]
# Builds the program for 64-bit ARM Linux into DIR with Debian's cross compiler and arm64 libraries
# (cmake/aarch64-linux-gnu.cmake). Shared by ./arm64.sh and the test command, which builds the logic
# tests and the package's check there too.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
shift
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake "$@" >/dev/null
cmake --build "$out" -j"$(nproc)"
