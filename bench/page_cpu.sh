#!/usr/bin/env bash
# The web page's CPU a frame in headless Chromium under SwiftShader, all processes
# together: the default presenter, ?present=webgl and ?present=2d, and the floor of an
# animation-frame loop that draws nothing (hosts/web/tests/page_cpu.mjs). With a second site
# folder (the page built from other sources): the default and ?present=2d of both,
# in turns, and the first's CPU over the second's.
# Needs the web build (scripts/build.d/web.sh) and the web test's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
node hosts/web/tests/page_cpu.mjs "${1:-build/web/site}" ${2:+"$2"}
