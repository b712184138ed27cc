#!/usr/bin/env bash
# Usage: package.sh BUILD_DIR OUT_DIR
# Builds the Debian package with CPack and checks what it holds and depends on.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb)
echo "package: $deb"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
fail=0
for path in ./usr/bin/scene ./usr/share/applications/scene.desktop; do
  grep -qx "$path" <<<"$contents" || { echo "FAIL: $path missing from the package"; fail=1; }
done
if grep -vE '^\./usr/(bin|share)(/|$)|^\./usr/?$|^\./?$' <<<"$contents" | grep -q .; then
  echo "FAIL: the package holds more than the program and its desktop entry:"
  grep -vE '^\./usr/(bin|share)(/|$)|^\./usr/?$|^\./?$' <<<"$contents"
  fail=1
fi
# Worked out from the binary: the SDL 1.2 runtime (sdl12-compat or the original) and OpenGL.
grep -qE 'libsdl1\.2' <<<"$depends" || { echo "FAIL: no SDL 1.2 runtime among the dependencies"; fail=1; }
grep -qE 'libgl1|libopengl0|libglx0' <<<"$depends" || { echo "FAIL: no OpenGL runtime among the dependencies"; fail=1; }
exit $fail
