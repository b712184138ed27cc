#!/usr/bin/env bash
# Usage: wineprefix.sh make|end DIR
# The test run's own Wine prefix: made anew (with no display, and without the Mono and Gecko
# installers Wine would offer), or ended: its Wine server, and every program still running in it.
set -euo pipefail
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $1 in
  make) rm -rf "$WINEPREFIX" && env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i ;;
  end) wineserver -k || true; wineserver -w ;;
esac
