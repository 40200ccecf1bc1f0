#!/usr/bin/env bash
# The web page's figures: KVX_Render as WebAssembly (Node.js) against the same
# source built natively, and the page's RGBA conversion against KVX_Render, each
# run pinned to one core, three rounds interleaved, medians. Node runs the
# WebAssembly through V8's optimising compiler from the start (--no-liftoff): the
# code a page runs once its hot functions have been tiered up.
#   bash bench/web_bench.sh [native build dir] [web build dir]
# Needs the default and web presets built (bash scripts/build.d/web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/release}/bench/web_bench
wasm=${2:-build/web}/bench/trackweb_bench.js
for f in "$native" "$wasm"; do
  [ -e "$f" ] || { echo "web_bench.sh: $f is missing: build the default and web presets" >&2; exit 1; }
done
core=${BENCH_CORE:-2}
n=(); w=(); p=()
for round in 1 2 3; do
  n+=("$(taskset -c "$core" "$native" | awk '/^KVX_Render/ {print $2}')")
  out=$(taskset -c "$core" node --no-liftoff "$wasm")
  w+=("$(echo "$out" | awk '/^KVX_Render/ {print $2}')")
  p+=("$(echo "$out" | awk '/^WEB_ToRgba/ {print $2}')")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
mn=$(median "${n[@]}"); mw=$(median "${w[@]}"); mp=$(median "${p[@]}")
echo "KVX_Render native ${mn} us, WebAssembly ${mw} us; WEB_ToRgba in WebAssembly ${mp} us (medians of 3)"
awk -v n="$mn" -v w="$mw" -v p="$mp" 'BEGIN {
  printf "wasm KVX_Render / native: %.2f (goal: at most 1.5)\n", w / n
  printf "wasm WEB_ToRgba / KVX_Render (the 2D canvas present before putImageData): %.2f (goal: at most 0.5)\n", p / w
}'
