#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds trackview and trackshot
# (release) and opens the scene in a window. Arguments go to trackview
# (--fullscreen, --scale N, --renderer NAME, --host dos; see
# build/release/hosts/viewer/trackview --help). trackview runs in the folder this was
# started from, so that S writes its pictures there.
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/jobs.sh"
(
  cd "$root"
  bash scripts/setup.sh view
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs" --target trackview trackshot
)
exec "$root/build/release/hosts/viewer/trackview" "$@"
