#!/usr/bin/env bash
# Usage: tools/windowsbuild.sh DIR
# Builds the program for 64-bit Windows into DIR (SDL 1.2.15 in DIR/sdl, built once; the program in
# DIR/build) and packs DIR/scene-1.0-win64.zip and DIR/scene-1.0-win64.exe, the installer. Shared by
# ./windows.sh and the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
sdl=$(tools/sdl12-windows.sh "$out/sdl")
export PKG_CONFIG_LIBDIR=$sdl/lib/pkgconfig
cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSCENE_WINDOWS_SDL="$sdl" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/build" -j"$(nproc)" >/dev/null
(cd "$out/build" && cpack -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
