#!/usr/bin/env bash
# Makes the program's icon, dist/scene.png (256 x 256): the real program under Xvfb, turned to the
# cube through XTest (xdotool) as the tests turn it, the cube cut out of its window.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/scenewindow.sh
# The first motion only tells the program where the pointer is; then a quarter turn right.
xdotool mousemove --window "$window" 400 300
xdotool mousemove_relative -- 90 0
sleep 0.3
# A moment when three faces of the turning cube show, each with at least 1500 pixels of the view;
# then the cube at the centre of the view, the sky and the ground around it made transparent.
faces() {
  convert "$1" -gravity center -crop 400x400+0+0 +repage -fuzz 3% -fill black -opaque 'rgb(26,102,255)' \
          -opaque 'rgb(153,76,25)' -format %c histogram:info:- |
    awk '$1 + 0 >= 1500 && $NF != "black"' | wc -l
}
shot=$(mktemp --suffix=.png)
for _ in $(seq 200); do
  import -window "$window" "$shot"
  [ "$(faces "$shot")" -ge 3 ] && break
done
convert "$shot" -gravity center -crop 400x400+0+0 +repage -fuzz 3% -transparent 'rgb(26,102,255)' \
          -transparent 'rgb(153,76,25)' -trim +repage -resize 240x240 -background none -gravity center \
          -extent 256x256 dist/scene.png
rm -f "$shot"
xdotool key Escape
wait $scene
echo "dist/scene.png written"
