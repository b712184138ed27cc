#!/usr/bin/env bash
# Installs what is missing, builds, and measures the program on both SDL 1.2 libraries beside
# glxgears, the page in headless Chromium, and under the synced-display model, and the turn a fast
# hand loses (before and after a quick flick's movement out of the window counted), and the Windows
# build under Wine (its pace, and the turn a hand loses before and after raw input); each of the
# program's loops also with its sleeping switched off, side by side, and before and after a frame
# waited for the tick under each frame cost, and the arm64 build under emulation; draws the plot into
# docs/pace.png. --only-frame-costs measures only the loop before and after, --only-arm64 only the
# arm64 build beside the program built here.
# Arguments go to bench.py, e.g. --runs 5 --seconds 20.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
. tools/builddir.sh build-bench
tools/deps.sh "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}" "${window_test_packages[@]}" \
              "${page_test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}" "${wine_packages[@]}" \
              "${arm64_packages[@]}" "${arm64_test_packages[@]}" "${bench_packages[@]}"
sdl12=$(tools/sdl12-original.sh "$builddir/sdl12-original")
# The arm64 build with its own probe, measured under qemu.
sdl12arm64=$(tools/sdl12-original.sh "$builddir/sdl12-original-arm64" arm64)
tools/arm64build.sh "$builddir/arm64" -DBUILD_TESTING=OFF >/dev/null
# With the tests, and so the rig: its desktops and hands for the turn a fast hand loses on each
# (bench/turnlost), its reader of the record for the Windows build's pace (rig/recordpace).
cmake -S . -B "$builddir" -DBUILD_TESTING=ON >/dev/null
cmake --build "$builddir" --target scene scene_spinning swapprobe syncdisplay startanchor turnlost recordpace -j"$(nproc)" >/dev/null
tools/webbuild.sh "$builddir/web"
tools/webbuild.sh "$builddir/web-spinning" -DSCENE_WEB_SPINNING=ON
tools/windowsbuild.sh "$builddir/windows"
cmake --build "$builddir/windows/build" --target scene_spinning >/dev/null
# The loop before a frame waited for the tick, from the last commit before that change, measured side
# by side with this one under each frame cost: the program, its page and its Windows build.
before=76a1e36
root=$PWD
rm -rf "$builddir/before-src" && mkdir -p "$builddir/before-src" "$builddir/before-windows"
git archive "$before" | tar -x -C "$builddir/before-src"
cmake -S "$builddir/before-src" -B "$builddir/before" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$builddir/before" --target scene -j"$(nproc)" >/dev/null
"$builddir/before-src/tools/webbuild.sh" "$root/$builddir/before-web"
cp -rT "$builddir/windows/sdl" "$builddir/before-windows/sdl"  # SDL for Windows, built once
"$builddir/before-src/tools/windowsbuild.sh" "$root/$builddir/before-windows"
# The program from before a quick flick's movement out of the window counted, for the turn a hand
# loses, side by side.
flicksbefore=1d495cd
rm -rf "$builddir/flicks-before-src" && mkdir -p "$builddir/flicks-before-src"
git archive "$flicksbefore" | tar -x -C "$builddir/flicks-before-src"
cmake -S "$builddir/flicks-before-src" -B "$builddir/flicks-before" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$builddir/flicks-before" --target scene -j"$(nproc)" >/dev/null
# The program from before the hand was read from the device on plain X11 and from raw input on
# Windows, for the turn a look towards the screen's edge loses, and a hand under Wine, side by side.
devicebefore=0f2760d
rm -rf "$builddir/device-before-src" && mkdir -p "$builddir/device-before-src" "$builddir/device-before-windows"
git archive "$devicebefore" | tar -x -C "$builddir/device-before-src"
cmake -S "$builddir/device-before-src" -B "$builddir/device-before" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$builddir/device-before" --target scene -j"$(nproc)" >/dev/null
cp -rT "$builddir/windows/sdl" "$builddir/device-before-windows/sdl"  # SDL for Windows, built once
"$builddir/device-before-src/tools/windowsbuild.sh" "$root/$builddir/device-before-windows"
# Debian's own Python, which has its matplotlib; another python3 may come first on PATH.
exec /usr/bin/python3 bench/bench.py "$builddir" --sdl12 "$sdl12" --page "$builddir/web" \
     --page-spinning "$builddir/web-spinning" --plot docs/pace.png \
     --windows "$builddir/windows" --before "$builddir/before" --before-page "$builddir/before-web" \
     --before-windows "$builddir/before-windows" --turn-before "$builddir/flicks-before/scene" \
     --edge-before "$builddir/device-before/scene" --windows-turn-before "$builddir/device-before-windows" \
     --arm64 "$builddir/arm64" --arm64-sdl12 "$sdl12arm64" "$@"
