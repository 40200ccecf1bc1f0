#!/usr/bin/env bash
# Cross-builds trackscr.exe and the screensaver tracksaver.scr (with its Wine
# test's preview_host.exe) for 32-bit and 64-bit Windows with mingw-w64, into
# build/win32/win/ and build/win64/win/.
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/jobs.sh
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
