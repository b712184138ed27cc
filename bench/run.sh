#!/usr/bin/env bash
# Installs what is missing, builds, and measures the program on both SDL 1.2 libraries beside
# glxgears, the page in headless Chromium, and under the synced-display model, and the turn a fast
# hand loses, and the Windows build under Wine; each of the program's loops also with its sleeping switched
# off, side by side; draws the plot into docs/pace.png.
# Arguments go to bench.py, e.g. --runs 5 --seconds 20.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
. tools/builddir.sh build-bench
tools/deps.sh "${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}" \
              "${wine_packages[@]}" mesa-utils python3 python3-matplotlib libcaca0 chromium gdb
sdl12=$(tools/sdl12-original.sh "$builddir/sdl12-original")
# With the tests' desktops and hands, for the turn a fast hand loses on each (tests/turnlost).
cmake -S . -B "$builddir" -DBUILD_TESTING=ON >/dev/null
cmake --build "$builddir" --target scene scene_spinning swapprobe syncdisplay startanchor turnlost -j"$(nproc)" >/dev/null
tools/webbuild.sh "$builddir/web"
tools/webbuild.sh "$builddir/web-spinning" -DSCENE_WEB_SPINNING=ON
tools/windowsbuild.sh "$builddir/windows"
cmake --build "$builddir/windows/build" --target scene_spinning >/dev/null
# Debian's own Python, which has its matplotlib; another python3 may come first on PATH.
exec /usr/bin/python3 bench/bench.py "$builddir" --sdl12 "$sdl12" --page "$builddir/web" \
     --page-spinning "$builddir/web-spinning" --plot docs/pace.png \
     --windows "$builddir/windows" "$@"
