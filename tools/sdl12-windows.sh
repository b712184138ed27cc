#!/usr/bin/env bash
# Usage: tools/sdl12-windows.sh DIR
# Builds the original SDL 1.2 (1.2.15) for 64-bit Windows into DIR, once, and prints DIR. The source
# is Debian's source package, with Debian's patches, fetched through the machine's own package
# sources read as source repositories in an apt state of its own; it is built as its own build
# system builds it, cross-compiled with mingw-w64. Beside it go its licence and where its source is.
set -euo pipefail
dir=$(realpath -m "$1")
if [ ! -e "$dir/bin/SDL.dll" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/etc" "$work/lists/partial" "$work/cache/archives/partial"
  : >"$work/status"
  # The configured package sources, as source repositories; the system's own apt state is untouched.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$work/etc/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] && sed -nE 's/^deb(\s)/deb-src\1/p' "$f" >"$work/etc/$(basename "$f")"
  done
  apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/etc" -o Dir::State::Lists="$work/lists"
       -o Dir::Cache="$work/cache" -o Dir::State::Status="$work/status")
  apt-get "${apt[@]}" update -qq
  (cd "$work" && apt-get "${apt[@]}" source -qq libsdl1.2 2>&1 | grep -v 'unsandboxed' >&2 || true)
  src=$(find "$work" -maxdepth 1 -type d -name 'libsdl1.2-*' | head -1)
  [ -n "$src" ] || { echo "Debian's source package libsdl1.2 could not be fetched" >&2; exit 1; }
  version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  (cd "$src" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$dir" --disable-static &&
   make -s -j"$(nproc)" && make -s install) >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
  x86_64-w64-mingw32-strip --strip-unneeded "$dir/bin/SDL.dll"
  cp "$src/COPYING" "$dir/SDL-LICENSE.txt"
  cat >"$dir/SDL-SOURCE.txt" <<TEXT
SDL.dll is the Simple DirectMedia Layer, version 1.2.15, under the GNU Lesser General Public
License, version 2.1 (SDL-LICENSE.txt). It was built for 64-bit Windows with mingw-w64, unmodified,
from Debian's source package libsdl1.2, version $version, which holds SDL's own source and Debian's
patches to it. That source package is the complete source of this SDL.dll: get it from Debian's
archive (apt-get source libsdl1.2=$version), or ask the scene developers for a copy.
TEXT
fi
echo "$dir"
