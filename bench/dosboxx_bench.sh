#!/usr/bin/env bash
# trackbench in DOSBox-X (the npm package's WebAssembly core, cycles=max, or BENCH_CYCLES such
# as "fixed 100000") at 32 and at 24 bits per pixel, 10 s each, and the ratio of the two
# rates. At cycles=max the rates follow the machine's load from one minute to the next, so
# the two depths run in BENCH_PAIRS pairs (default 3), every other pair in the other order,
# and the median of the pairs' ratios is the figure.
# Needs the dos preset built (scripts/build.d/dosexe.sh) and platforms/dosrt/e2e's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${BENCH_PAIRS:-3}
case $pairs in '' | *[!0-9]* | 0) echo "dosboxx_bench.sh: BENCH_PAIRS must be a whole number above 0, not '$pairs'" >&2; exit 2 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate() { # settings... -> the frame rate trackbench printed
  node platforms/dosrt/e2e/dosboxx_run.mjs --exe build/dos/platforms/dosrt/trackbench.exe \
    --check build/dos/platforms/dosrt/check.com --workdir "$work/$1" --shot-when-mode "640x480:$work/$1.png" \
    --shot-delay 3 --key space --run-seconds 10 --set video.vmemsize=4 ${BENCH_CYCLES:+--set "cpu.cycles=$BENCH_CYCLES"} "${@:2}" |
    grep -o "trackbench: [^\"]*fps" | grep -o "[0-9.]* fps$" | cut -d' ' -f1
}
rate32() { rate 32; }
rate24() { rate 24 --set "video.allow 32bpp vesa modes=false" --set "video.allow 24bpp vesa modes=true"; }
ratios=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then r32=$(rate32); r24=$(rate24); else r24=$(rate24); r32=$(rate32); fi
  ratios+=("$(python3 -c "print(f'{$r24 / $r32:.2f}')")")
  echo "  pair $((i + 1)): 32 bpp $r32 fps, 24 bpp $r24 fps: ${ratios[-1]}"
done
what="the median of $pairs pairs"
[ "$pairs" = 1 ] && what="one pair"
echo "trackbench in DOSBox-X, cycles=${BENCH_CYCLES:-max}: 24 ÷ 32 bpp, $what:" \
  "$(python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.2f}')" "${ratios[@]}")" \
  "(goal: at least 0.7)"
