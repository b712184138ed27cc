# Debian 12 packages, one list a group, sourced by the scripts that install them through
# tools/deps.sh. docs/building.md names each package by what it is, for other systems; the test
# docs:packages checks that the page and these lists agree.

# The plain CMake build: compiler, CMake, SDL 1.2, OpenGL with GLU's header, Xlib, XRandR, XInput 2, XFixes.
build_packages=(cmake make g++ pkg-config libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev
                libx11-dev libxrandr-dev libxi-dev libxfixes-dev)
# Running the program where no GPU's driver is installed: Mesa's drivers, software OpenGL among them.
run_packages=(libgl1-mesa-dri)
# The page (emscripten compiles to WebAssembly; python3 serves the page).
web_packages=(emscripten cmake make python3)
# The tests without a window and the checks: GoogleTest, the docs check, the fuzz target (clang), the
# Windows compile, the packaging checks (lintian, AppStream, man), the terminal (tmux), gdb for the
# stacks a failure's message gives, and stress-ng, which loads the machine for tools/repeat.py.
test_packages=(libgtest-dev python3 clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix dpkg-dev file
               desktop-file-utils lintian appstream man-db tmux gdb stress-ng)
# The window tests: Xvfb, openbox, weston with Xwayland, XTest, XInput 2, XFixes; sway, KWin and mutter
# headless, and their hands' Wayland, keymap and D-Bus libraries and KWin's protocols; libfaketime to
# step the clock of the day under the program, on Linux and under Wine; the original SDL 1.2's runtime
# needs (it is unpacked, not installed).
window_test_packages=(xvfb xauth libxtst-dev libxi-dev libxfixes-dev openbox weston xwayland
                      sway kwin-wayland mutter dbus-daemon libwayland-dev libxkbcommon-dev libglib2.0-dev
                      plasma-wayland-protocols libfaketime libcaca0 libasound2 libpulse0)
# The page's tests: headless Chromium and Firefox ESR, their protocols' JSON, their PNG pictures.
page_test_packages=(chromium firefox-esr python3 nlohmann-json3-dev libpng-dev)
# The Windows build (./windows.sh): mingw-w64, Debian's source package tools, the icon, the installer.
windows_packages=(cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev icoutils
                  nsis)
# The arm64 build (./arm64.sh): Debian's cross compiler and the program's libraries for arm64 beside the
# machine's own (multiarch), the package's dependency check; the emulator that runs what is built
# (the logic tests, the package's check), and for the tests the arm64 Mesa, GoogleTest and the
# original SDL 1.2's runtime needs.
arm64_packages=(cmake make pkg-config g++-aarch64-linux-gnu dpkg-dev qemu-user-static
                libsdl1.2-compat-dev:arm64 libgl-dev:arm64 libx11-dev:arm64 libxrandr-dev:arm64 libxi-dev:arm64
                libxfixes-dev:arm64)
arm64_test_packages=(libgl1-mesa-dri:arm64 libgtest-dev:arm64 libcaca0:arm64 libasound2:arm64 libpulse0:arm64)
# The Windows build's tests: Wine, 64-bit, and mingw-w64's nm, through which they find the program's record.
wine_packages=(wine wine64 binutils-mingw-w64-x86-64)
# The benchmark (bench/run.sh), beside the tests' packages: glxgears, and the plot.
bench_packages=(mesa-utils python3 python3-matplotlib)
# The pictures (tools/capture.sh and tools/icon.sh, through tools/scenewindow.sh): the program on an
# Xvfb driven by xdotool, its frames read back by ImageMagick and joined by gifsicle.
capture_packages=(xvfb xdotool imagemagick gifsicle)
