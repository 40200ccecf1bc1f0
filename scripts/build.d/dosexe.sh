#!/usr/bin/env bash
# Builds trackdos.exe, the host probes and the DOSBox tests' checker (preset dos), and
# installs the npm package of the DOSBox-X tests (platforms/dosrt/e2e, from its package-lock.json).
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/jobs.sh
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$jobs"
(cd platforms/dosrt/e2e && npm ci --no-audit --no-fund --loglevel=error)
