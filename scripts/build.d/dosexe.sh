#!/usr/bin/env bash
# Builds trackdos.exe, the host probes and the DOSBox tests' checker (preset dos).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$(nproc)"
