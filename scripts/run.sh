#!/usr/bin/env bash
# Sets up what is needed on a fresh Debian machine, builds the release tools and
# renders the first two seconds of the scene with trackshot, to out/frame-NNNN.png
# and as one animated GIF, out/scene.gif.
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case $jobs in '' | *[!0-9]* | 0) echo "run.sh: JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2 ;; esac
bash scripts/setup.sh view
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
mkdir -p out
build/release/tools/trackshot --from 0 --to 2 --fps 10 -o out/frame-%04d.png
build/release/tools/trackshot --from 0 --to 2 --fps 10 -o out/scene.gif
echo "run.sh: wrote out/frame-0000.png .. out/frame-0019.png and out/scene.gif" >&2
