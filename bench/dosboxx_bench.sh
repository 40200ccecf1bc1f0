#!/usr/bin/env bash
# trackbench in DOSBox-X (the npm package's WebAssembly core, cycles=max, or BENCH_CYCLES such
# as "fixed 100000") at 32 and at
# 24 bits per pixel, 10 s each, one after the other, and the ratio of the two rates.
# Needs the dos preset built (scripts/build.d/dosexe.sh) and dosrt/e2e's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate() { # settings... -> the frame rate trackbench printed
  node dosrt/e2e/dosboxx_run.mjs --exe build/dos/dosrt/trackbench.exe \
    --check build/dos/dosrt/check.com --workdir "$work/$1" --shot-when-mode "640x480:$work/$1.png" \
    --shot-delay 3 --key space --run-seconds 10 --set video.vmemsize=4 ${BENCH_CYCLES:+--set "cpu.cycles=$BENCH_CYCLES"} "${@:2}" |
    grep -o "trackbench: [^\"]*fps" | grep -o "[0-9.]* fps$" | cut -d' ' -f1
}
r32=$(rate 32)
r24=$(rate 24 --set "video.allow 32bpp vesa modes=false" --set "video.allow 24bpp vesa modes=true")
echo "trackbench in DOSBox-X, cycles=${BENCH_CYCLES:-max}: 32 bpp $r32 fps, 24 bpp $r24 fps:" \
  "$(python3 -c "print(f'{$r24 / $r32:.2f}')") (goal: at least 0.7)"
