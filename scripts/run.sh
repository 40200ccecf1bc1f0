#!/usr/bin/env bash
# Sets up what is needed on a fresh Debian machine, builds the release tools and
# renders the first two seconds of the scene to out/frame-NNNN.png with trackshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh base
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
mkdir -p out
build/release/tools/trackshot --from 0 --to 2 --fps 10 -o out/frame-%04d.png
echo "run.sh: wrote out/frame-0000.png .. out/frame-0019.png" >&2
