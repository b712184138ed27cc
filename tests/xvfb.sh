#!/usr/bin/env bash
# Usage: xvfb.sh start|stop DISPLAY STATEDIR
# Starts an Xvfb for the window tests and returns once it accepts connections; stops it again.
set -euo pipefail
action=$1 display=$2
pidfile=$3/xvfb${display#:}.pid ready=$3/xvfb${display#:}.ready

case $action in
start)
  rm -f "$ready"
  # Detached, its output in a file: CTest waits for whatever holds the test's output open.
  setsid Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -displayfd 3 \
    3>"$ready" >"$3/xvfb.log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  for _ in $(seq 100); do
    [ -s "$ready" ] && { echo "Xvfb $display ready"; exit 0; }
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb $display did not start:" >&2
  cat "$3/xvfb.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    # Gone before returning, so a run right after can have the display number again.
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile" "$ready"
  ;;
esac
