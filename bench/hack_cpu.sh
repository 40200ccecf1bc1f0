#!/usr/bin/env bash
# What trackview costs as a screensaver hack against as a window of its own, on a
# 1920 x 1080 X server of its own (Xvfb: OpenGL would be Mesa's llvmpipe there): the
# processor time of the whole process (every thread), in % of one core, of
# `trackview --root` and of `trackview --fullscreen` (the scene at 2x in both), PAIRS
# pairs of SECONDS each, in turns, and the median of the pairs' --root ÷ --fullscreen.
# Each line also gives the frame rate (--verbose), the threads and whether an OpenGL
# driver is mapped.
#   bench/hack_cpu.sh [TRACKVIEW] [SECONDS] [PAIRS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trackview=${1:-$here/../build/release/hosts/viewer/trackview}
seconds=${2:-6}
pairs=${3:-3}
for tool in Xvfb python3; do
  command -v $tool >/dev/null || { echo "hack_cpu: $tool is missing" >&2; exit 2; }
done
[ -x "$trackview" ] || { echo "hack_cpu: no $trackview (cmake --build --preset default)" >&2; exit 2; }
if [ -z "${TRACK_PRIVATE_X:-}" ]; then
  exec python3 "$here/../testkit/xserver.py" --screen 1920x1080x24 -- \
    bash "$0" "$trackview" "$seconds" "$pairs"
fi
export LC_ALL=C SDL_VIDEODRIVER=x11
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Prints the % of one core that trackview MODE takes over SECONDS, after one to start.
run() { # MODE
  "$trackview" "$1" --verbose 2>"$work/err" &
  pid=$!
  sleep 1 # start-up and the first frames are not counted
  local t0 t1 threads gl
  t0=$(ticks "$pid")
  sleep "$seconds"
  t1=$(ticks "$pid")
  threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)
  gl=no
  grep -Eq 'libGL|_dri\.so|llvmpipe|swrast' "/proc/$pid/maps" && gl=yes
  kill -TERM "$pid"
  wait "$pid" || true # it ends by the signal
  pid=""
  local fps
  fps=$(sed -n 's/^trackview: [0-9]* frames in [0-9.]* s, \([0-9.]*\) fps.*/\1/p' "$work/err")
  local cpu
  cpu=$(python3 -c "print(f'{($t1 - $t0) / $hz / $seconds * 100:.1f}')")
  printf '  %-13s %6s %% of a core, %5s fps, %2s threads, OpenGL mapped: %s\n' \
    "$1" "$cpu" "$fps" "$threads" "$gl" >&2
  echo "$cpu"
}

ratios=()
for i in $(seq "$pairs"); do
  root=$(run --root)
  full=$(run --fullscreen)
  ratios+=("$(python3 -c "print(f'{$root / max($full, 0.1):.2f}')")")
  echo "pair $i: --root $root %, --fullscreen $full %, ratio ${ratios[-1]}" >&2
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
echo "trackview --root CPU ÷ --fullscreen CPU (1920x1080, median of $pairs pairs): $median"
