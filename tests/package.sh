#!/usr/bin/env bash
# Usage: package.sh BUILD_DIR OUT_DIR
# Builds the Debian package with CPack and checks it as Debian checks its own: lintian without an
# error or a warning, exactly the files it should hold, the libraries it needs, its manual page
# rendered without a warning, its AppStream data and desktop entry valid.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb)
echo "package: $deb"
fail=0

echo "--- lintian"
# Lintian leaves a temporary database of the package's ELF files behind in TMPDIR each run; this one
# goes with the next run's OUT_DIR.
mkdir -p "$out/tmp"
TMPDIR=$out/tmp lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2) || {
  echo "FAIL: lintian found errors or warnings"; fail=1; }

expected='./usr/bin/scene
./usr/share/applications/scene.desktop
./usr/share/doc/scene/changelog.gz
./usr/share/doc/scene/copyright
./usr/share/icons/hicolor/256x256/apps/scene.png
./usr/share/man/man1/scene.1.gz
./usr/share/metainfo/org.example.scene.metainfo.xml'
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$files" != "$expected" ]; then
  echo "FAIL: the package holds other files than it should:"
  diff <(echo "$expected") <(echo "$files") || true
  fail=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Worked out from the binary: the SDL 1.2 runtime (sdl12-compat or the original) and OpenGL.
grep -qE 'libsdl1\.2' <<<"$depends" || { echo "FAIL: no SDL 1.2 runtime among the dependencies"; fail=1; }
grep -qE 'libgl1|libopengl0|libglx0' <<<"$depends" || { echo "FAIL: no OpenGL runtime among the dependencies"; fail=1; }

# Installed as a user installs it on a fresh system (simulated against an empty package state), it
# brings in sdl12-compat, not the original SDL 1.2.
empty="$out/apt-state"
mkdir -p "$empty" && : >"$empty/status"
# apt names the packages of an architecture other than the machine's own with it (for arm64's on amd64).
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$arch" = "$(dpkg --print-architecture)" ] && qualifier="" || qualifier=":$arch"
plan=$(apt-get -s -q -o Dir::State::Status="$empty/status" install "$deb" 2>&1 | grep '^Inst ' || true)
grep -q "^Inst libsdl1.2-compat-shim$qualifier " <<<"$plan" || {
  echo "FAIL: installing it brings in no sdl12-compat:"; echo "$plan"; fail=1; }
! grep -q "^Inst libsdl1.2debian$qualifier " <<<"$plan" || { echo "FAIL: installing it brings in the original SDL 1.2"; fail=1; }

tree="$out/tree"
dpkg-deb -x "$deb" "$tree"
# A cross-built program is packed for the machine it was built for, not for the one that packed it.
machine=$(file -b "$tree/usr/bin/scene")
case $arch in
  amd64) want="x86-64" ;;
  arm64) want="ARM aarch64" ;;
  *) want="?" ;;
esac
grep -qF ", $want," <<<"$machine" || { echo "FAIL: a package for $arch holds a program for another machine: $machine"; fail=1; }
echo "--- manual page"
warnings=$(MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/scene.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: the manual page renders with warnings:"; echo "$warnings"; fail=1; }
echo "--- AppStream data"
appstreamcli validate --no-net "$tree/usr/share/metainfo/org.example.scene.metainfo.xml" || {
  echo "FAIL: the AppStream data is not valid"; fail=1; }
echo "--- desktop entry"
desktop-file-validate "$tree/usr/share/applications/scene.desktop" || { echo "FAIL: the desktop entry is not valid"; fail=1; }
exit $fail
