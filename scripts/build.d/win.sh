#!/usr/bin/env bash
# Cross-builds trackscr.exe for 32-bit and 64-bit Windows with mingw-w64:
# build/win32/win/trackscr.exe and build/win64/win/trackscr.exe.
set -euo pipefail
cd "$(dirname "$0")/../.."
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
