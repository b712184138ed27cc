#!/usr/bin/env bash
# Makes docs/scene.gif, the moving picture README opens with: the real program under Xvfb, driven
# through XTest (xdotool) as the tests drive it: it turns to the cube, walks towards it and looks
# down at it. Each frame is the program's own window, read back from the server.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=$(mktemp -d)
cleanup='rm -rf "$frames"'
. tools/scenewindow.sh

n=0
shot() { import -window "$window" "$frames/$(printf %04d $n).png"; n=$((n + 1)); }
# The first motion only tells the program where the pointer is.
xdotool mousemove --window "$window" 400 300
for _ in 1 2 3 4; do shot; done
for _ in $(seq 15); do xdotool mousemove_relative -- 6 0; shot; done   # a quarter turn right
for _ in 1 2 3; do shot; done
xdotool keydown w
shot
xdotool keyup w
for _ in 1 2; do shot; done
for _ in $(seq 10); do xdotool mousemove_relative -- 0 4; shot; done  # look down 40 degrees
for _ in 1 2 3 4 5 6; do shot; done
xdotool key Escape
wait $scene

convert -delay 12 -loop 0 "$frames"/*.png -resize 400x300 -layers Optimize "$frames/raw.gif"
gifsicle -O3 --colors 48 "$frames/raw.gif" -o docs/scene.gif
echo "docs/scene.gif written: $n frames, $(stat -c %s docs/scene.gif) bytes"
