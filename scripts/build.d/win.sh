#!/usr/bin/env bash
# Cross-builds trackscr.exe and the screensaver tracksaver.scr (with its Wine
# test's preview_host.exe) for 32-bit and 64-bit Windows with mingw-w64, into
# build/win32/win/ and build/win64/win/.
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
case $jobs in '' | *[!0-9]* | 0) echo "win.sh: JOBS must be a whole number above 0, not '$jobs'" >&2; exit 2 ;; esac
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
