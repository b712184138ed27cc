#!/usr/bin/env bash
# Usage: wineprefix.sh make|end DIR
# The test run's own Wine prefix: made anew (with no display, and without the Mono and Gecko
# installers Wine would offer), or ended: its Wine server, and every program still running in it.
set -euo pipefail
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

# Debian's Wine puts the server's socket in a directory of its own under TMPDIR, names it in the
# prefix, and never removes it: a directory left in /tmp each run, unless the run removes it.
removeserverdir() {
  local name
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 0
  if [[ $name =~ ^wine-[A-Za-z0-9]{6}$ ]]; then
    rm -rf "${TMPDIR:-/tmp}/$name"
  fi
}

case $1 in
  # wineboot leaves its server running a moment, with a desktop that has no display: a program
  # started in the prefix meanwhile cannot open a window. So the prefix is ready once that server ends.
  make) removeserverdir; rm -rf "$WINEPREFIX" && env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i && wineserver -w ;;
  end) wineserver -k || true; wineserver -w; removeserverdir ;;
esac
