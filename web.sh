#!/usr/bin/env bash
# Installs what is missing and builds the page into build-web/: index.html beside scene.js and
# scene.wasm. With "serve", then serves it on 127.0.0.1 and prints the address.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
. tools/builddir.sh build-web
tools/deps.sh "${web_packages[@]}"
tools/webbuild.sh "$builddir"
case "${1:-}" in
  "") echo "The page is in $builddir/; ./web.sh serve serves it." ;;
  serve)
    port=${2:-8000}
    echo "Open http://127.0.0.1:$port/ (Ctrl+C stops the server)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$builddir" "$port" >/dev/null ;;
  *) echo "Usage: ./web.sh [serve [PORT]]" >&2; exit 2 ;;
esac
