#!/usr/bin/env bash
# Builds the web page (preset web) into build/web/site and installs the npm
# packages of its Chromium test (hosts/web/tests, from its package-lock.json).
# JOBS=N: N jobs at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/jobs.sh
# Debian's emcc finds Debian's acorn only through NODE_PATH when the machine's
# Node.js is not Debian's.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
(cd hosts/web/tests && npm ci --no-audit --no-fund --loglevel=error)
