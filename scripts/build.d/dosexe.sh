#!/usr/bin/env bash
# Builds trackdos.exe, the host probes and the DOSBox tests' checker (preset dos), and
# installs the npm package of the DOSBox-X tests (dosrt/e2e, from its package-lock.json).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$(nproc)"
(cd dosrt/e2e && npm ci --no-audit --no-fund --loglevel=error)
