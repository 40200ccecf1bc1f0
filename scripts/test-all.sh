#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds every target and runs every test.
# JOBS=N: N jobs at once (default: the number of processors). TRACK_REPRO=1: then also
# scripts/repro.sh (two release builds, compared byte for byte).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
export JOBS=$jobs # the build steps too

# Each step says how long it took, for docs/testing.md's times.
began=$(date +%s)
took() { echo "test-all.sh: $1 took $(($(date +%s) - began)) s" >&2; began=$(date +%s); }
bash scripts/setup.sh all
took "setup.sh all"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
took "the test build"
# The cross builds (Windows, DOS, web) whose outputs the end-to-end tests run.
for step in scripts/build.d/*.sh; do
  [ -e "$step" ] || continue
  echo "test-all.sh: $(basename "$step")" >&2
  bash "$step"
  took "$(basename "$step")"
done
# The end-to-end tests (label e2e: Wine, DOSBox, the viewer, Chromium) each claim three
# processors, so that ctest runs only a few at once: an emulator starved of processor time
# misses the deadlines of its test. Everything is built here, so a test whose cross-build
# output is missing fails instead of reporting itself skipped.
export TRACK_NO_SKIP=1
ctest --preset test -j "$jobs"
# Two whole release builds compared byte for byte (scripts/repro.sh) take longer than CI's
# budget allows: only when asked, with TRACK_REPRO=1.
if [ -n "${TRACK_REPRO:-}" ]; then
  bash scripts/repro.sh
fi
