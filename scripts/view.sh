#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds trackview and trackshot
# (release) and opens the scene in a window. Arguments go to trackview
# (--fullscreen, --scale N, --renderer NAME, --host dos; see
# build/release/viewer/trackview --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh view
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target trackview trackshot
exec build/release/viewer/trackview "$@"
