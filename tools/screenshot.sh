#!/usr/bin/env bash
# Makes docs/scene.png: the real program under Xvfb, turned right by 90 degrees to face the cube.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
tools/deps.sh "${build_packages[@]}" xvfb xdotool imagemagick
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target scene -j"$(nproc)" >/dev/null

Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $scene $xvfb 2>/dev/null || true' EXIT
sleep 0.5
export DISPLAY=:77 SDL_VIDEODRIVER=x11
build/scene &
scene=$!
sleep 1
window=$(xdotool search --name '^Test$')
xdotool mousemove --window "$window" 400 300
sleep 0.2
xdotool mousemove --window "$window" 490 300  # 90 units right: a quarter turn
sleep 0.7
/usr/bin/import -window "$window" docs/scene.png
xdotool key --window "$window" Escape
wait $scene
echo "docs/scene.png written"
