#!/usr/bin/env bash
# Usage: tools/webbuild.sh DIR [CMAKE_OPTION...]
# Builds the page into DIR with emscripten: index.html beside scene.js and scene.wasm.
set -euo pipefail
cd "$(dirname "$0")/.."
# emcc's JavaScript steps look for Debian's node modules (acorn) only where Debian's node would.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
cmake --build "$1" -j"$(nproc)" >/dev/null
