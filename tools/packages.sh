# Debian 12 packages, sourced by the top-level scripts.
build_packages=(cmake make g++ pkg-config libsdl1.2-compat-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri)
test_packages=(libgtest-dev xvfb xauth libx11-dev libxtst-dev clang libclang-rt-14-dev)
