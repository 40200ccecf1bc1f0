#!/usr/bin/env bash
# Builds the web page (preset web) into build/web/site and installs the npm
# packages of its Chromium test (web/tests, from its package-lock.json).
set -euo pipefail
cd "$(dirname "$0")/../.."
# Debian's emcc finds Debian's acorn only through NODE_PATH when the machine's
# Node.js is not Debian's.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)
