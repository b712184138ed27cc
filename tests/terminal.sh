#!/usr/bin/env bash
# Usage: terminal.sh SCENE
# Runs the program with no display in a real terminal (tmux) and checks that its failure line is on
# the screen the user is left with, also where SDL took the terminal over meanwhile.
set -euo pipefail
scene=$1
socket=scene-terminal-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true' EXIT
tmux -L "$socket" new-session -d -x 120 -y 30 \
  "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '$scene'; echo \"status \$?\"; sleep 60"
for _ in $(seq 100); do
  screen=$(tmux -L "$socket" capture-pane -p)
  grep -q '^status ' <<<"$screen" && break
  sleep 0.1
done
echo "$screen" | sed '/^$/d'
grep -q '^status 1$' <<<"$screen" || { echo "FAIL: no status 1 on the screen"; exit 1; }
grep -qE '^(Die SDL konnte nicht initalisiert werden|Das OpenGL-Fenster konnte nicht geöffnet werden) \(.+\)$' <<<"$screen" \
  || { echo "FAIL: the failure line is not on the screen"; exit 1; }
