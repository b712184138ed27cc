# Debian 12 packages, sourced by the top-level scripts.
build_packages=(cmake make g++ pkg-config libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
                libx11-dev libxrandr-dev libxi-dev libxfixes-dev)
# The page (emscripten compiles to WebAssembly; python3 serves the page).
web_packages=(emscripten cmake make python3)
# The window tests (Xvfb, openbox, weston with Xwayland, XTest, XInput 2, XFixes; sway, KWin and mutter
# headless, and their hands' Wayland, keymap and D-Bus libraries and KWin's protocols), a terminal
# (tmux), the original SDL 1.2's runtime needs (it is unpacked, not installed), the fuzz target, the
# Windows compile, the packaging checks (lintian, AppStream, man), the page's (headless Chromium and
# Firefox ESR, their protocols' JSON, their PNG pictures), and libfaketime to step the clock of the day
# under the program, on Linux and under Wine; stress-ng loads the machine for tools/repeat.py.
test_packages=(libgtest-dev xvfb xauth libxtst-dev libxi-dev libxfixes-dev openbox weston xwayland
               sway kwin-wayland mutter dbus-daemon libwayland-dev libxkbcommon-dev libglib2.0-dev
               plasma-wayland-protocols tmux
               libcaca0 libasound2 libpulse0 clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix dpkg-dev file
               desktop-file-utils lintian appstream man-db chromium firefox-esr nlohmann-json3-dev libpng-dev
               libfaketime stress-ng)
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
# The Windows build's tests: Wine, 64-bit.
wine_packages=(wine wine64)
