#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, each window test on an Xvfb of its own,
# on sdl12-compat and on the original SDL 1.2 (unpacked here, not installed), the page's tests in
# headless Chromium, the Windows build's under Wine, and the arm64 build's under qemu (label arm64).
# Runs as many tests at once as the machine has cores; arguments go to ctest after that, e.g. -j1 for one
# at a time, or --repeat until-fail:2.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build-test
tools/deps.sh "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}" "${window_test_packages[@]}" \
              "${page_test_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}" "${wine_packages[@]}" \
              "${arm64_packages[@]}" "${arm64_test_packages[@]}"
sdl12=$(tools/sdl12-original.sh "$builddir/sdl12-original")
sdl12arm64=$(tools/sdl12-original.sh "$builddir/sdl12-original-arm64" arm64)
tools/webbuild.sh "$builddir/web"
tools/windowsbuild.sh "$builddir/windows"
# Where dpkg installed every test's packages above, a test that cannot be built is a fault; elsewhere
# it is switched off, and CTest's summary names it (off:GROUP) among the tests that did not run.
require=OFF
if command -v dpkg-query >/dev/null; then require=ON; fi
tools/arm64build.sh "$builddir/arm64" -DBUILD_TESTING=ON -DSCENE_REQUIRE_TESTS=$require \
      -DSDL12_ORIGINAL_LIBDIR="$sdl12arm64"
cmake -S . -B "$builddir" -DBUILD_TESTING=ON -DSCENE_REQUIRE_TESTS=$require -DSDL12_ORIGINAL_LIBDIR="$sdl12" \
      -DSCENE_WEB_PAGE="$PWD/$builddir/web" -DSCENE_WINDOWS_BUILD="$PWD/$builddir/windows" \
      -DSCENE_ARM64_BUILD="$PWD/$builddir/arm64" >/dev/null
cmake --build "$builddir" -j"$(nproc)"
cd "$builddir"
ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@"
