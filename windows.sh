#!/usr/bin/env bash
# Installs what is missing and builds the program for 64-bit Windows into build-windows/: SDL 1.2.15
# from Debian's source package (built once, then reused), the program from the same sources as on
# Linux, and build-windows/scene-1.0-win64.zip and scene-1.0-win64.exe, the installer.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build-windows
tools/deps.sh "${windows_packages[@]}"
out=$(realpath -m "$builddir")
sdl=$(tools/sdl12-windows.sh "$out/sdl")
export PKG_CONFIG_LIBDIR=$sdl/lib/pkgconfig
cmake -S . -B "$out/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSCENE_WINDOWS_SDL="$sdl" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      >/dev/null
cmake --build "$out/build" -j"$(nproc)"
(cd "$out/build" && cpack -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls -l "$out"/scene-*-win64.*
