#!/usr/bin/env bash
# The web page's first picture of a late still against an early one in headless Chromium:
# ?t=1e8 ÷ ?t=1, medians of nine in turns (hosts/web/tests/page_cpu.mjs --still).
# Needs the web build (scripts/build.d/web.sh) and the web test's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
node hosts/web/tests/page_cpu.mjs "${1:-build/web/site}" --still
