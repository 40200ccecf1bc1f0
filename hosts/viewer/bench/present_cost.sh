#!/usr/bin/env bash
# What trackview's present costs, per renderer and window scale, on an X server
# of its own (Xvfb, no GPU: OpenGL is Mesa's llvmpipe there).
#   hosts/viewer/bench/present_cost.sh [TRACKVIEW] [SECONDS]
# For each renderer (opengl, software, surface) at scale 1 and 2 it runs
# trackview for SECONDS (default 6) and prints:
#   cpu%     processor time of the whole process (all its threads) over the
#            run, from /proc/PID/stat, in % of one core
#   cpu/fr   that per frame presented, ms
#   scene    KVX_Render per frame, ms (trackview --verbose)
#   present  cpu/fr minus the scene: what presenting costs the process, ms
#   once     one memset of the window's pixels, out of the caches, ms
#   ratio    present / once (the goal is at most 2)
#   wall     present's wall time in trackview, ms (with the wait for the server)
# The X server's own work (copying the picture to its screen) is not counted.
set -uo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
trackview=${1:-$here/../../../build/release/hosts/viewer/trackview}
seconds=${2:-6}
for tool in Xvfb xdotool bc python3; do
  command -v $tool >/dev/null || { echo "present_cost: $tool is missing" >&2; exit 2; }
done
# Once more inside an X server of its own (testkit/xserver.py), the size of a 1080p screen.
if [ -z "${TRACK_PRIVATE_X:-}" ]; then
  exec python3 "$here/../../../testkit/xserver.py" --screen 1920x1080x24 -- bash "$0" "$trackview" "$seconds"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=x11
hz=$(getconf CLK_TCK)
printf '%-9s %5s %6s %7s %7s %8s %7s %6s %7s\n' renderer scale cpu% cpu/fr scene present once ratio wall
for renderer in opengl software surface; do
  for scale in 1 2; do
    "$trackview" --verbose --renderer "$renderer" --scale "$scale" 2>"$work/err" &
    pid=$!
    sleep 1 # start-up and the first frames are not counted
    t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$seconds"
    t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    wid=$(xdotool search --name '^trackview$' | head -n1)
    xdotool key --window "$wid" Escape
    wait "$pid"
    frames=$(sed -n 's/^trackview: \([0-9]*\) frames in \([0-9.]*\) s.*/\1 \2/p' "$work/err")
    set -- $frames
    fps=$(echo "$1 / $2" | bc -l)
    scene=$(sed -n 's/^trackview: the scene \([0-9.]*\) ms.*/\1/p' "$work/err")
    once=$(sed -n 's/.*pixels once \([0-9.]*\) ms.*/\1/p' "$work/err")
    wall=$(sed -n 's/^trackview: present \([0-9.]*\) ms a frame.*/\1/p' "$work/err")
    cpu=$(echo "($t1 - $t0) / $hz / $seconds * 100" | bc -l)
    perframe=$(echo "($t1 - $t0) / $hz / ($seconds * $fps) * 1000" | bc -l)
    present=$(echo "$perframe - $scene" | bc -l)
    printf '%-9s %5s %6.1f %7.3f %7.3f %8.3f %7.3f %6.1f %7.3f\n' "$renderer" "${scale}x" \
      "$cpu" "$perframe" "$scene" "$present" "$once" "$(echo "$present / $once" | bc -l)" "$wall"
  done
done
