#!/usr/bin/env bash
# The web page's CPU a frame in headless Chromium under SwiftShader, all processes
# together: the default presenter, ?present=webgl and ?present=2d, and the floor of an
# animation-frame loop that draws nothing (web/tests/page_cpu.mjs).
# Needs the web build (scripts/build.d/web.sh) and the web test's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
node web/tests/page_cpu.mjs "${1:-build/web/site}"
