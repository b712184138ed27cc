# Sourced: builds the program, starts it on an Xvfb of its own and waits for its first frame; sets
# $window (its X window), $scene and $xvfb (their processes), and ends both at exit, after
# $cleanup if set. Installs what it misses of `capture_packages`.
. tools/packages.sh
. tools/builddir.sh build
tools/deps.sh "${build_packages[@]}" "${run_packages[@]}" "${capture_packages[@]}"
cmake -S . -B "$builddir" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$builddir" --target scene -j"$(nproc)" >/dev/null

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
xvfb=$!
read -r number <&3
trap 'kill $scene $xvfb 2>/dev/null || true; eval "${cleanup:-}"' EXIT
export DISPLAY=:$number SDL_VIDEODRIVER=x11
"$builddir/scene" &
scene=$!
window=$(xdotool search --sync --onlyvisible --name '^Test$' | head -1)
# The window maps before its first frame shows: wait for the sky.
until convert "x:$window" -format '%[pixel:p{400,100}]' info: 2>/dev/null | grep -q '26,102,255'; do
  sleep 0.05
done
